/* A static program that starts and ends: the floor under any whole-process figure, since a
   count of a small file costs little more than a process start. */
int main(void) {
  return 0;
}
