/*
 * Hands the command line to app_main, whose result becomes the exit status.
 */
#include "modes.h"

int main(int argc, char** argv) { return marlpdf::app_main(argc, argv); }
