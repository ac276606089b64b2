/*
 * Passes the command line to vorneskMain, whose result becomes the exit status.
 */
#include "shell/startup.h"

int main(int argc, char** argv) { return vorneskMain(argc, argv); }
