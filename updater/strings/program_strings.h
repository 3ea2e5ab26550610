// The program's string tables in every language, compiled at build time
// from the *.txt files beside this header.
#pragma once
#include "platform/resources.h"

const platform::ResourceModule& ProgramStringTable();
