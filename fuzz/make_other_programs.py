#!/usr/bin/python3
"""Writes the small staff workbooks, tables and texts of other programs that
the import tests read (tests/support/other-programs) and copies them as fuzz
seeds (fuzz/corpus/{xls,xlsx,text,dbf}); the XML parts of every .xlsx seed
go to fuzz/corpus/xlsx-parts for fuzz_xlsx_parts:

  make_other_programs.py NODE_MODULES   (needs python3-openpyxl, python3-xlwt,
                                         python3-xlsxwriter, libreoffice-calc,
                                         gnumeric (ssconvert) and the npm
                                         packages xlsx and exceljs installed in
                                         NODE_MODULES)

Every file holds a heading row and a few staff rows whose cells are typed as
people type them: codes as numbers formatted "00", amounts, percentages,
booleans, formulas, dates. The tests compare each cell with what the writing
program (or a spreadsheet opening the file) shows.
"""
import datetime
import math
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

import dbf
import openpyxl
import xlsxwriter
import xlwt
from openpyxl.styles.numbers import BUILTIN_FORMATS

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, '..', 'tests', 'support', 'other-programs')
CORPUS = os.path.join(HERE, 'corpus')

HEADINGS = ['编号', '姓名', '性别', '身份证号', '开户行', '支行', '银行账号', '工作单位',
            '手机号码', '聘为', '岗位1', '岗位2', '面试', '备注']
# The staff register's own headings, as its export writes them.
REGISTER_HEADINGS = ['编号', '姓名', '性别', '身份证号', '开户银行地(市州)分行', '开户银行县(市区)支行或分理处', '银行账号',
                     '工作单位', '手机号码', '聘为考试工作人员', '可聘岗位1', '可聘岗位2', '聘为面试考官', '备注']

# The remark column (14) of the coded rows: a number and the format it is
# shown in, or a boolean.
REMARKS = [(1234.5, '0.00'), (0.5, '0%'), (True, None), (1234567, '#,##0'), (-1234.567, '#,##0.00'),
           (0.1234, '0.00%'), (12345, '0.00E+00'), (7, '000000')]


def coded_rows():
    """Staff rows with the bank branch and both posts as numbers formatted
    "00" (1, 1, 2 shown 01, 01, 02), the telephone a plain number."""
    rows = []
    for i, remark in enumerate(REMARKS):
        rows.append(['', '张三%d' % i, '1', '43010219900101%04d' % i, 1, '城东支行', '6222020000000000%03d' % i,
                     '430102001', 13800138000 + i, 1, 1, 2, 0, remark])
    return rows


def openpyxl_codes(path):
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = '人员'
    sheet.append(HEADINGS)
    for r, row in enumerate(coded_rows(), start=2):
        for c, v in enumerate(row, start=1):
            if c == 14:
                v, fmt = v
                sheet.cell(r, c, v)
                if fmt:
                    sheet.cell(r, c).number_format = fmt
            elif v != '':
                sheet.cell(r, c, v)
                if c in (5, 11, 12):
                    sheet.cell(r, c).number_format = '00'
    book.save(path)


def xlwt_codes(path):
    book = xlwt.Workbook(encoding='utf-8')
    sheet = book.add_sheet('人员')
    styles = {}

    def style(fmt):
        if fmt not in styles:
            styles[fmt] = xlwt.easyxf(num_format_str=fmt)
        return styles[fmt]

    for c, h in enumerate(HEADINGS):
        sheet.write(0, c, h)
    for r, row in enumerate(coded_rows(), start=1):
        for c, v in enumerate(row):
            if c == 13:
                v, fmt = v
                sheet.write(r, c, v, style(fmt) if fmt else style('General'))
            elif v != '':
                sheet.write(r, c, v, style('00') if c in (4, 10, 11) else style('General'))
    book.save(path)


def xlwt_overwritten(path):
    """A cell written twice (its first text left in the shared strings) and
    an 18-digit number."""
    book = xlwt.Workbook(encoding='utf-8')
    sheet = book.add_sheet('人员', cell_overwrite_ok=True)
    for c, h in enumerate(HEADINGS):
        sheet.write(0, c, h)
    row = ['', '李四', '2', '430102199001011234', '01', '城西支行', '6222020000000000001', '430102001',
           '13800138000', '1', '01', '02', '0', '']
    for c, v in enumerate(row):
        if v:
            sheet.write(1, c, v)
    sheet.write(1, 1, '王五')  # the name written over: "李四" stays in the shared strings, unused
    book.save(path)
    big = xlwt.Workbook(encoding='utf-8')
    sheet = big.add_sheet('人员')
    for c, h in enumerate(HEADINGS):
        sheet.write(0, c, h)
    for c, v in enumerate(row):
        if v and c != 3:
            sheet.write(1, c, v)
    sheet.write(1, 3, 430102199001011234)  # an ID typed as a number: beyond 2^53
    big.save(path.replace('overwritten', 'id-as-number'))


def xlwt_formulas(path):
    book = xlwt.Workbook(encoding='utf-8')
    sheet = book.add_sheet('人员')
    for c, h in enumerate(HEADINGS):
        sheet.write(0, c, h)
    row = ['', '赵六', '1', '', '01', '城南支行', '6222020000000000001', '430102001', '', '1', '01', '02', '0', '']
    for c, v in enumerate(row):
        if v:
            sheet.write(1, c, v)
    sheet.write(1, 3, xlwt.Formula('"43010219900101"&"1234"'))
    sheet.write(1, 8, xlwt.Formula('13800138000+0'))
    book.save(path)


def openpyxl_formulas(path):
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = '人员'
    sheet.append(HEADINGS)
    sheet.append(['', '赵六', '1', '="43010219900101"&"1234"', '01', '城南支行', '6222020000000000001', '430102001',
                  '=13800138000+0', '1', '01', '02', '0', ''])
    book.save(path)


def xlsxwriter_formulas(path):
    """Formulas without their results: xlsxwriter writes 0 and marks the
    workbook to be calculated when it is opened."""
    book = xlsxwriter.Workbook(path)
    sheet = book.add_worksheet('人员')
    for c, h in enumerate(HEADINGS):
        sheet.write_string(0, c, h)
    row = ['', '赵六', '1', '430102199001011234', '01', '城南支行', '6222020000000000001', '430102001', '', '1',
           '01', '02', '0', '']
    for c, v in enumerate(row):
        if v:
            sheet.write_string(1, c, v)
    sheet.write_formula(1, 8, '=13800138000+0')
    book.close()


def dbf_tables(out):
    """Staff tables as a dBase library writes them: dBase III with a memo
    field (its .dbt beside it) and Visual FoxPro, both in code page 936."""
    fields = ['XH N(10,0)', 'XM C(16)', 'XBDM C(1)', 'SFZH C(18)', 'KHH_XH C(2)', 'KHH C(40)', 'YHZH C(19)',
              'GZDWDM C(9)', 'JTDH C(20)', 'CJKS C(1)', 'KPGW1 C(2)', 'KPGW2 C(2)', 'MS C(1)']
    rows = [(None, '张三', '1', '430102199001011234', '01', '城东支行', '6222020000000000001', '430102001',
             '13800138000', '1', '01', '02', '0', '  两个前导空格'),
            (None, '王四', '2', '430102199001015678', '02', '城西支行',
             '6222020000000000002', '430102002', '13800138001', '0', '01', '00', '1', '第一行\r\n第二行')]
    for name, kind, remark in (('dbase-library-memo-remark.dbf', 'db3', 'BZ M'),
                               ('dbase-library-foxpro.dbf', 'vfp', 'BZ C(50)')):
        table = dbf.Table(os.path.join(out, name), '; '.join(fields + [remark]), dbf_type=kind, codepage='cp936')
        table.open(dbf.READ_WRITE)
        for row in rows:
            table.append(row)
        table.close()


def person(i, name, remark=''):
    """A staff row of plain texts, the i-th of a file."""
    return ['', name, '1', '4301021990010100%02d' % i, '01', '城东支行', '62220200000000000%02d' % i, '430102001',
            '138001380%02d' % i, '1', '01', '02', '0', remark]


def esc(t):
    return t.replace('&', '&amp;').replace('<', '&lt;')


def rich_xlsx(path):
    """An .xlsx, written part by part, whose names and remarks change font
    midway (rich text), for Gnumeric to convert."""
    names = [('张', '三'), ('李', '四'), ('王', '五'), ('赵', '六')]
    strings = []
    def sst(xml):
        strings.append(xml)
        return len(strings) - 1
    rows = []
    rows.append([('s', sst('<t>%s</t>' % esc(h))) for h in REGISTER_HEADINGS])
    for i, (a, b) in enumerate(names):
        p = person(i, a + b, '备注' + b)
        cells = []
        for c, v in enumerate(p):
            if v == '':
                cells.append(None)
            elif c == 1:
                cells.append(('s', sst('<r><t>%s</t></r><r><rPr><b/><sz val="11"/></rPr><t>%s</t></r>' % (a, b))))
            elif c == 13:
                cells.append(('s', sst('<r><t>备注</t></r><r><rPr><i/><color rgb="FFFF0000"/><sz val="11"/></rPr><t>%s</t></r>' % b)))
            else:
                cells.append(('s', sst('<t>%s</t>' % esc(v))))
        rows.append(cells)
    sheet = ['<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>']
    for r, cells in enumerate(rows, 1):
        sheet.append('<row r="%d">' % r)
        for c, cell in enumerate(cells):
            if cell is None:
                continue
            sheet.append('<c r="%s%d" t="s"><v>%d</v></c>' % (chr(65 + c), r, cell[1]))
        sheet.append('</row>')
    sheet.append('</sheetData></worksheet>')
    shared = '<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" uniqueCount="%d">%s</sst>' % (
        len(strings), len(strings), ''.join('<si>%s</si>' % s for s in strings))
    with zipfile.ZipFile(path, 'w') as z:
        z.writestr('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
        z.writestr('_rels/.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
        z.writestr('xl/workbook.xml', '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="人员" sheetId="1" r:id="rId1"/></sheets></workbook>')
        z.writestr('xl/_rels/workbook.xml.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>')
        z.writestr('xl/worksheets/sheet1.xml', ''.join(sheet))
        z.writestr('xl/sharedStrings.xml', shared)


def scaled_source(path):
    """Remarks formatted "#,##0,", "0;-0;;@" (zero shown as nothing), "0.0,,",
    a date and "0.00", for Gnumeric to convert to BIFF7 (which it writes in
    code page 1252: ASCII texts, and no heading row)."""
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = 'staff'
    remarks = [(1234567, '#,##0,'), (0, '0;-0;;@'), (1234567, '0.0,,'), (45366, 'yyyy-mm-dd'), (1234.5, '0.00')]
    for i, (v, fmt) in enumerate(remarks):
        row = person(i, 'Zhang%d' % i)
        row[5] = 'Chengdong'
        row[13] = v
        sheet.append(row)
        sheet.cell(i + 1, 14).number_format = fmt
    book.save(path)


def openpyxl_digits(path):
    """Remarks: numbers a spreadsheet shows from 15 significant digits,
    given as the text Excel writes for them (17 digits: openpyxl writes a
    number cell's text as given) and as doubles (openpyxl writes 16); 1234.5
    in the accounting formats 41-44, which openpyxl writes by their number
    alone; t="d" dates with a time (iso_dates) under a date format and a
    date-and-time format."""
    book = openpyxl.Workbook()
    book.iso_dates = True
    sheet = book.active
    sheet.title = '人员'
    sheet.append(REGISTER_HEADINGS)
    remarks = [('2.6749999999999998', '0.00'), ('99999.994999999995', '#,##0.00'), ('0.10000000000000001', 'General'),
               (math.nextafter(2.675, 0), '0.00'), (math.nextafter(99999.995, 0), '#,##0.00'),
               (1234.5, BUILTIN_FORMATS[44]), (1234.5, BUILTIN_FORMATS[43]), (1234.5, BUILTIN_FORMATS[42]),
               (-1234.5, BUILTIN_FORMATS[41]), (datetime.datetime(2024, 3, 15, 8, 30), 'yyyy-mm-dd'),
               (datetime.datetime(2024, 3, 15, 8, 30), 'yyyy-mm-dd hh:mm:ss')]
    for i, (v, fmt) in enumerate(remarks):
        row = person(i, '张%d' % i)
        row[13] = None if isinstance(v, str) else v
        sheet.append(row)
        cell = sheet.cell(i + 2, 14)
        if isinstance(v, str):
            cell._value, cell.data_type = v, 'n'
        cell.number_format = fmt
    book.save(path)


def empty_last_source(path):
    """Four people without the remark, for LibreOffice to write as tab text."""
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = '人员'
    for i in range(4):
        sheet.append(person(i, ['张三', '李四', '王五', '赵六'][i])[:13])
    book.save(path)


def shown_as_written(work):
    """Files that were stored otherwise than they show, or refused although
    sound: Gnumeric's .xls with formatting runs (RSTRING records: its
    conversion of an .xlsx whose names and remarks change font midway) and
    its BIFF7 .xls with thousands-scaled formats (code page 1252: ASCII
    texts, no heading row); openpyxl's numbers written with 17 and 16
    significant digits, accounting formats by their number alone and t="d"
    dates with a time; LibreOffice's tab text of rows whose last column is
    empty (no tab before it), and that text with a carriage return alone
    ending each line (Python's bytes.replace)."""
    rich_xlsx(os.path.join(work, 'rich-source.xlsx'))
    subprocess.run(['ssconvert', os.path.join(work, 'rich-source.xlsx'),
                    os.path.join(work, 'gnumeric-rich-text-runs.xls')], check=True, timeout=120)
    os.remove(os.path.join(work, 'rich-source.xlsx'))
    scaled_source(os.path.join(work, 'scaled-source.xlsx'))
    subprocess.run(['ssconvert', '-T', 'Gnumeric_Excel:excel_biff7', os.path.join(work, 'scaled-source.xlsx'),
                    os.path.join(work, 'gnumeric-biff7-thousands-scaled.xls')], check=True, timeout=120)
    os.remove(os.path.join(work, 'scaled-source.xlsx'))
    openpyxl_digits(os.path.join(work, 'openpyxl-17-digits-accounting-dates.xlsx'))
    lo = os.path.join(work, 'lo-text')
    os.makedirs(lo)
    empty_last_source(os.path.join(lo, 'libreoffice-tab-text-empty-remark.xlsx'))
    subprocess.run(['libreoffice', '--headless', '--norestore', '--convert-to',
                    'txt:Text - txt - csv (StarCalc):9,34,76', '--outdir', work,
                    os.path.join(lo, 'libreoffice-tab-text-empty-remark.xlsx')],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    shutil.rmtree(lo)
    with open(os.path.join(work, 'libreoffice-tab-text-empty-remark.txt'), 'rb') as f:
        text = f.read()
    with open(os.path.join(work, 'text-cr-line-ends.txt'), 'wb') as f:
        f.write(text.replace(b'\r\n', b'\n').replace(b'\n', b'\r'))


NODE_SCRIPT = r'''
const XLSX = require('xlsx');
const ExcelJS = require('exceljs');
const out = process.argv[2];
const headings = %(headings)s;
const remarks = %(remarks)s;
// SheetJS: codes formatted "00", its strings in t="str" cells, a date cell.
const rows = [headings];
remarks.forEach((remark, i) => rows.push(['', '张三' + i, '1', '43010219900101' + String(i).padStart(4, '0'), 1,
  '城东支行', '6222020000000000' + String(i).padStart(3, '0'), '430102001', 13800138000 + i, 1, 1, 2, 0, remark[0]]));
const sheet = XLSX.utils.aoa_to_sheet(rows);
remarks.forEach((remark, i) => {
  for (const col of ['E', 'K', 'L']) sheet[col + (i + 2)].z = '00';
  if (remark[1]) sheet['N' + (i + 2)].z = remark[1];
});
let book = XLSX.utils.book_new();
XLSX.utils.book_append_sheet(book, sheet, '人员');
XLSX.writeFile(book, out + '/sheetjs-codes-formatted-00.xlsx');
// The same rows as Excel 97-2003 (bookType xls).
XLSX.writeFile(book, out + '/sheetjs-codes-formatted-00.xls', {bookType: 'xls'});
// Line breaks and a date (cellDates: a t="d" cell).
const texts = XLSX.utils.aoa_to_sheet([headings,
  ['', '周九', '2', '430102199001011234', '01', '城北支行', '6222020000000000001', '430102001', '13800138000', '1',
   '01', '02', '0', '回车\r\n换行'],
  ['', '吴十', '1', '430102199001015678', '01', '城北支行', '6222020000000000002', '430102001', '13800138001', '1',
   '01', '02', '0', new Date(Date.UTC(2024, 2, 15))]], {cellDates: true});
book = XLSX.utils.book_new();
XLSX.utils.book_append_sheet(book, texts, '人员');
XLSX.writeFile(book, out + '/sheetjs-line-break-and-date.xlsx', {cellDates: true});
// ExcelJS: codes formatted "00".
(async () => {
  const wb = new ExcelJS.Workbook();
  const ws = wb.addWorksheet('人员');
  ws.addRow(headings);
  remarks.forEach((remark, i) => {
    const row = ws.addRow([null, '张三' + i, '1', '43010219900101' + String(i).padStart(4, '0'), 1, '城东支行',
      '6222020000000000' + String(i).padStart(3, '0'), '430102001', 13800138000 + i, 1, 1, 2, 0, remark[0]]);
    for (const col of [5, 11, 12]) row.getCell(col).numFmt = '00';
    if (remark[1]) row.getCell(14).numFmt = remark[1];
  });
  await wb.xlsx.writeFile(out + '/exceljs-codes-formatted-00.xlsx');
})();
'''


def node_files(node_modules, out):
    import json
    script = os.path.join(out, 'write.js')
    with open(script, 'w') as f:
        f.write(NODE_SCRIPT % {'headings': json.dumps(HEADINGS, ensure_ascii=False),
                               'remarks': json.dumps(REMARKS)})
    env = dict(os.environ, NODE_PATH=node_modules)
    subprocess.run(['node', script, out], check=True, env=env, timeout=120)
    os.remove(script)


def convert(source, kind, outdir):
    """LibreOffice's own writing of `source` as `kind` (an output filter)."""
    subprocess.run(['libreoffice', '--headless', '--norestore', '--convert-to', kind, '--outdir', outdir, source],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)


PART_END = b'\n--ruvo-part--\n'


def parts_seeds():
    """The sheet, shared strings and styles of every .xlsx seed, as the input
    of the target that puts them into a sound package (fuzz_xlsx_parts)."""
    import zipfile
    out = os.path.join(CORPUS, 'xlsx-parts')
    os.makedirs(out, exist_ok=True)
    source = os.path.join(CORPUS, 'xlsx')
    for name in sorted(os.listdir(source)):
        with zipfile.ZipFile(os.path.join(source, name)) as book:
            names = book.namelist()
            sheet = next(n for n in names if n.startswith('xl/worksheets/') and n.endswith('.xml'))
            parts = [book.read(sheet)]
            for part in ('xl/sharedStrings.xml', 'xl/styles.xml'):
                parts.append(book.read(part) if part in names else b'')
        with open(os.path.join(out, os.path.splitext(name)[0] + '.parts'), 'wb') as f:
            f.write(PART_END.join(parts))


def main(node_modules):
    work = tempfile.mkdtemp()
    try:
        openpyxl_codes(os.path.join(work, 'openpyxl-codes-formatted-00.xlsx'))
        xlwt_codes(os.path.join(work, 'xlwt-codes-formatted-00.xls'))
        xlwt_overwritten(os.path.join(work, 'xlwt-overwritten.xls'))
        xlwt_formulas(os.path.join(work, 'xlwt-formulas.xls'))
        openpyxl_formulas(os.path.join(work, 'openpyxl-formulas-without-results.xlsx'))
        xlsxwriter_formulas(os.path.join(work, 'xlsxwriter-formulas-calculated-on-load.xlsx'))
        node_files(node_modules, work)
        lo = os.path.join(work, 'lo')
        os.makedirs(lo)
        source = os.path.join(work, 'openpyxl-codes-formatted-00.xlsx')
        convert(source, 'xls', lo)
        shutil.move(os.path.join(lo, 'openpyxl-codes-formatted-00.xls'),
                    os.path.join(work, 'libreoffice-codes-formatted-00.xls'))
        convert(source, 'xlsx:Calc MS Excel 2007 XML', lo)
        shutil.move(os.path.join(lo, 'openpyxl-codes-formatted-00.xlsx'),
                    os.path.join(work, 'libreoffice-codes-formatted-00.xlsx'))
        dbf_tables(work)
        shown_as_written(work)
        for name in sorted(os.listdir(work)):
            path = os.path.join(work, name)
            if not os.path.isfile(path):
                continue
            shutil.copy(path, FIXTURES)
            kind = {'.xls': 'xls', '.xlsx': 'xlsx', '.dbf': 'dbf', '.dbt': 'dbf', '.fpt': 'dbf',
                    '.txt': 'text'}[os.path.splitext(name)[1]]
            os.makedirs(os.path.join(CORPUS, kind), exist_ok=True)
            shutil.copy(path, os.path.join(CORPUS, kind))
    finally:
        shutil.rmtree(work)
    parts_seeds()


if __name__ == '__main__':
    main(sys.argv[1])
