#!/usr/bin/python3
"""Writes the small staff workbooks, tables and texts of other programs that
the import tests read (tests/support/other-programs) and copies them as fuzz
seeds (fuzz/corpus/{xls,xlsx,text,dbf}); the XML parts of every .xlsx seed
go to fuzz/corpus/xlsx-parts for fuzz_xlsx_parts:

  make_other_programs.py NODE_MODULES   (needs python3-openpyxl, python3-xlwt,
                                         python3-xlsxwriter, libreoffice-calc
                                         and the npm packages xlsx and exceljs
                                         installed in NODE_MODULES)

Every file holds a heading row and a few staff rows whose cells are typed as
people type them: codes as numbers formatted "00", amounts, percentages,
booleans, formulas, dates. The tests compare each cell with what the writing
program (or a spreadsheet opening the file) shows.
"""
import datetime
import os
import shutil
import subprocess
import sys
import tempfile

import dbf
import openpyxl
import xlsxwriter
import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, '..', 'tests', 'support', 'other-programs')
CORPUS = os.path.join(HERE, 'corpus')

HEADINGS = ['编号', '姓名', '性别', '身份证号', '开户行', '支行', '银行账号', '工作单位',
            '手机号码', '聘为', '岗位1', '岗位2', '面试', '备注']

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
