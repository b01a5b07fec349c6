// Process entry: installs the crash hook, then runs the shell.
int main() { return 0; }
