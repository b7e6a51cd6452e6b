// GRINV101, the door. (being built)
int main() { return 0; }
