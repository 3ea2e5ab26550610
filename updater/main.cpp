// The program: its one application object, run by the entry.
#include "updater/engine/ganlet_app.h"

CGanletApp theApp;

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
