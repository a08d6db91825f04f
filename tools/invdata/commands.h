// The commands of invdata, the data-file utility. Each command lives in a
// file of its own; main.cpp lists them.
#pragma once

#include <string>
#include <vector>

namespace inv::invdata {

// A command's arguments are what follows its name; it returns the exit
// status: 0 when all went well, 1 when it found or met a fault, 2 for
// arguments it cannot use.
using Arguments = std::vector<std::string>;

int create_command(const Arguments& arguments);
int dump_command(const Arguments& arguments);
int check_command(const Arguments& arguments);
int export_command(const Arguments& arguments);
int import_command(const Arguments& arguments);
int generate_command(const Arguments& arguments);
int history_command(const Arguments& arguments);
int ledger_command(const Arguments& arguments);
int backup_command(const Arguments& arguments);
int restore_command(const Arguments& arguments);
int migrate_command(const Arguments& arguments);

}  // namespace inv::invdata
