#pragma once
// The functions of libxlsxwriter that the .xlsx export calls.
//
// libxlsxwriter writes its zip container through the system minizip, the same
// library the .xlsx import opens workbooks with, so both live in one program.
// QuaZip carries minizip's function names with another ABI: a program that
// holds it beside libxlsxwriter sends the writer's zip calls to QuaZip and
// crashes, so no program of the tree (tests included) links QuaZip.
#include <xlsxwriter.h>

namespace dw {

struct XlsxApi {
    decltype(&::workbook_new) workbook_new = nullptr;
    decltype(&::workbook_new_opt) workbook_new_opt = nullptr;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet = nullptr;
    decltype(&::workbook_add_format) workbook_add_format = nullptr;
    decltype(&::workbook_close) workbook_close = nullptr;
    decltype(&::format_set_bold) format_set_bold = nullptr;
    decltype(&::format_set_num_format) format_set_num_format = nullptr;
    decltype(&::worksheet_write_string) worksheet_write_string = nullptr;
    decltype(&::worksheet_write_number) worksheet_write_number = nullptr;
    decltype(&::worksheet_write_datetime) worksheet_write_datetime = nullptr;
    decltype(&::worksheet_set_column) worksheet_set_column = nullptr;

    // The library's functions (never null: the library is linked).
    static const XlsxApi *get();
};

} // namespace dw
