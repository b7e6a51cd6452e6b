// GRINCONF, the configuration editor. (being built)
int main() { return 0; }
