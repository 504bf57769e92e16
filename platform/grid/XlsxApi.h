#pragma once
// libxlsxwriter, loaded on first use with its own symbol scope.
//
// libxlsxwriter writes its zip container through the system minizip, while
// QuaZip (the .xlsx reader of the staff import) exports functions of the same
// names with another ABI. Linked into one program, each library ends up
// calling the other's functions and crashes. Loaded with RTLD_DEEPBIND and
// RTLD_LOCAL, libxlsxwriter binds to its own minizip and nothing of it enters
// the program's global scope, so both work side by side. No other code may
// link libxlsxwriter directly.
#include <xlsxwriter.h>

namespace dw {

struct XlsxApi {
    decltype(&::workbook_new) workbook_new = nullptr;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet = nullptr;
    decltype(&::workbook_add_format) workbook_add_format = nullptr;
    decltype(&::workbook_close) workbook_close = nullptr;
    decltype(&::format_set_bold) format_set_bold = nullptr;
    decltype(&::format_set_num_format) format_set_num_format = nullptr;
    decltype(&::worksheet_write_string) worksheet_write_string = nullptr;
    decltype(&::worksheet_write_number) worksheet_write_number = nullptr;
    decltype(&::worksheet_write_datetime) worksheet_write_datetime = nullptr;
    decltype(&::worksheet_set_column) worksheet_set_column = nullptr;

    // nullptr when the library or one of its functions cannot be found.
    static const XlsxApi *get();
};

} // namespace dw
