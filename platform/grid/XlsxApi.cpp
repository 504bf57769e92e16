#include "platform/grid/XlsxApi.h"

#include <QDebug>
#include <dlfcn.h>

namespace dw {

namespace {

const XlsxApi *load()
{
    static XlsxApi api;
    void *handle = nullptr;
    for (const char *name : {RUVO_XLSXWRITER_SONAME, "libxlsxwriter.so"}) {
        handle = dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        if (handle)
            break;
    }
    if (!handle) {
        qWarning() << "libxlsxwriter:" << dlerror();
        return nullptr;
    }
    bool ok = true;
    auto bind = [&](auto &fn, const char *symbol) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, symbol));
        ok = ok && fn;
    };
    bind(api.workbook_new, "workbook_new");
    bind(api.workbook_add_worksheet, "workbook_add_worksheet");
    bind(api.workbook_add_format, "workbook_add_format");
    bind(api.workbook_close, "workbook_close");
    bind(api.format_set_bold, "format_set_bold");
    bind(api.format_set_num_format, "format_set_num_format");
    bind(api.worksheet_write_string, "worksheet_write_string");
    bind(api.worksheet_write_number, "worksheet_write_number");
    bind(api.worksheet_write_datetime, "worksheet_write_datetime");
    bind(api.worksheet_set_column, "worksheet_set_column");
    if (!ok) {
        qWarning() << "libxlsxwriter: missing functions";
        return nullptr;
    }
    return &api;
}

} // namespace

const XlsxApi *XlsxApi::get()
{
    static const XlsxApi *api = load();
    return api;
}

} // namespace dw
