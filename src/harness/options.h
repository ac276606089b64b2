// The command line: settings, reports, table start and test dispatch.
#pragma once

void parseOptions(int argc, char** argv);
