// The container application's entry point.

#include "src/app/AppDelegate.h"

int main(int argc, char** argv) { return UIApplicationMain(argc, argv); }
