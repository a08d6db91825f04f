// What a report that is not whole lacks, in a sentence for the operator.
#pragma once

#include <cstddef>
#include <string>

#include "printer_directory.h"

namespace inv::invprint {

// The sentence for report `index` (counted from 0) of the printer file.
std::string describe_incomplete(const PrinterFile& printer, std::size_t index);

}  // namespace inv::invprint
