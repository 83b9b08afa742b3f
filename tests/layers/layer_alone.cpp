// The entry point of the programs that link one layer whole (see
// tests/CMakeLists.txt): they exist to be linked, not to be run.
int main() { return 0; }
