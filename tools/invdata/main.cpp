// invdata: makes, shows and checks the program's data files.
#include <algorithm>
#include <iostream>
#include <string>

#include "commands.h"

namespace {

// One row of the command table: main matches the name, usage() prints the three texts, and run is
// given what follows the name and returns the exit status of the process.
struct Command {
  const char* name;
  const char* arguments;
  const char* summary;
  int (*run)(const inv::invdata::Arguments&);
};

// The one place that ties a name to its function: main searches these rows and usage() prints them
// in this order, so a new command needs a row here to be both found and listed.
const Command kCommands[] = {
    {"create", "[DIR]", "make the five empty data files in DIR (default .); files already there are left alone",
     inv::invdata::create_command},
    {"dump", "FILE", "print every record of a data file in key order, one line each, every field named",
     inv::invdata::dump_command},
    {"check", "[DIR]", "check the data files in DIR (default .) through and through", inv::invdata::check_command},
    {"export", "FILE [OUT.csv]", "write every record of a data file as CSV, in key order, to OUT.csv or the output",
     inv::invdata::export_command},
    {"import", "FILE CSV", "add the rows of a CSV file to a data file: all of them, or none when one is refused",
     inv::invdata::import_command},
    {"generate", "DIR N", "fill DIR with N made-up items, their suppliers and N/10 purchases and sales",
     inv::invdata::generate_command},
    {"history", "DIR ITEM [--csv]",
     "the stock card of an item from the ledger, in time order, and whether it reconciles with the item",
     inv::invdata::history_command},
    {"ledger", "DIR [--from MM-DD-YYYY] [--to MM-DD-YYYY] [--csv]",
     "every ledger entry dated in the range, in the order they were made", inv::invdata::ledger_command},
    {"backup", "DIR [DEST]",
     "a checked copy of the data and settings files, taken while stations work, into DEST or DIR/backups/",
     inv::invdata::backup_command},
    {"restore", "BACKUP DIR",
     "put a backup back into DIR while no station has it open; the files replaced are kept in DIR/backups/",
     inv::invdata::restore_command},
    {"migrate", "DIR | --to DIR",
     "copy the data files of DIR into the database that INVENTORY_DATABASE names, or with --to the database's into "
     "DIR",
     inv::invdata::migrate_command},
};

void usage(std::ostream& out) {
  // Pads the synopsis to 18 columns, or to two blanks past its end when it is longer: "help" is
  // filled to 18, while "export FILE [OUT.csv]" with its 21 characters becomes 23, so its summary
  // starts further right but never touches it.
  const auto line = [&](std::string synopsis, const char* summary) {
    synopsis.resize(std::max<std::size_t>(synopsis.size() + 2, 18), ' ');
    out << "  " << synopsis << summary << "\n";
  };
  out << "usage: invdata COMMAND [ARGUMENTS]\n\ncommands:\n";
  for (const auto& command : kCommands) line(std::string(command.name) + " " + command.arguments, command.summary);
  // Has no row in the table because main answers it before searching there.
  line("help", "show this text");
}

}  // namespace

int main(int argc, char** argv) {
  // Usage shown for a wrong call goes to the error output with status 2; usage asked for by name
  // goes to the standard output with status 0.
  if (argc < 2) {
    usage(std::cerr);
    return 2;
  }
  const std::string name = argv[1];
  if (name == "help" || name == "--help" || name == "-h") {
    usage(std::cout);
    return 0;
  }
  for (const auto& command : kCommands) {
    // At least two entries of argv are there by now, so argv + 2 is at most the end, and a command
    // named alone gets empty arguments.
    if (name == command.name) return command.run(inv::invdata::Arguments(argv + 2, argv + argc));
  }
  std::cerr << "invdata: no command '" << name << "'\n";
  usage(std::cerr);
  return 2;
}
