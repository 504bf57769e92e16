/*
 * Fills one table with the addresses of the linked libxlsxwriter functions and hands callers the
 * same pointer to it.
 */
#include "platform/grid/XlsxApi.h"

namespace dw {

const XlsxApi *XlsxApi::get()
{
    // Designated initialisers must follow the member order of the struct, and a member left out
    // here stays null.
    static const XlsxApi api{
        .workbook_new = &::workbook_new,
        .workbook_new_opt = &::workbook_new_opt,
        .workbook_add_worksheet = &::workbook_add_worksheet,
        .workbook_add_format = &::workbook_add_format,
        .workbook_close = &::workbook_close,
        .format_set_bold = &::format_set_bold,
        .format_set_num_format = &::format_set_num_format,
        .worksheet_write_string = &::worksheet_write_string,
        .worksheet_write_number = &::worksheet_write_number,
        .worksheet_write_datetime = &::worksheet_write_datetime,
        .worksheet_set_column = &::worksheet_set_column,
    };
    return &api;
}

} // namespace dw
