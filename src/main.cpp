#include "startup/shell_main.h"

int main(int argc, char** argv) { virel::shell::shell_main(argc, argv); }
