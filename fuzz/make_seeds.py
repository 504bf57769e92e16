#!/usr/bin/python3
"""Writes seed workbooks, tables and texts for the import readers' fuzz
targets as other programs write them: xlsxwriter and openpyxl write .xlsx
files, LibreOffice (headless) saves them as .xls, .xlsx and tab-separated text.

  make_seeds.py OUTDIR      (needs python3-xlsxwriter, python3-openpyxl and
                             libreoffice-calc; writes OUTDIR/{xls,xlsx,text})
"""
import datetime
import os
import shutil
import subprocess
import sys
import tempfile

import openpyxl
import xlsxwriter

HEADINGS = ['编号', '姓名', '性别', '身份证号', '开户行', '支行', '银行账号', '工作单位',
            '手机号码', '聘为', '岗位1', '岗位2', '面试', '备注']
NAMES = ['吉𠮷', '王䶮', '陈𬞟', '欧阳娜娜', '阿依古丽·买买提', '赵赟', '张三', 'O\'Neil']


def person(i):
    return ['', NAMES[i % len(NAMES)] + str(i), str(1 + i % 2), '4301021900%08d' % i,
            '%02d' % (1 + i % 4), '城东支行' + ('𠀀' if i % 7 == 0 else ''), '62220200000000%05d' % i,
            '43010200%d' % (1 + i % 3), '138%08d' % i, str(i % 2), '01', '02', '0',
            '备注，第%d行“引”\t"quoted"\n第二行' % i if i % 5 else '']


def rich_book(path, rows):
    """Rich text (formatting runs) in the names and remarks, as a
    spreadsheet library writes it."""
    book = xlsxwriter.Workbook(path)
    sheet = book.add_worksheet('人员')
    bold = book.add_format({'bold': True})
    red = book.add_format({'font_color': 'red'})
    date = book.add_format({'num_format': 'yyyy-mm-dd'})
    for c, h in enumerate(HEADINGS):
        sheet.write_string(0, c, h, bold)
    for i in range(rows):
        r = i + 1
        cells = person(i)
        for c, v in enumerate(cells):
            if c == 1 and len(v) > 1:
                sheet.write_rich_string(r, c, v[0], bold, v[1:])
            elif c == 13 and v:
                sheet.write_rich_string(r, c, red, v[:3], v[3:])
            elif c == 6 and i % 3 == 0:
                sheet.write_number(r, c, int(v))  # an account as a number
            elif v:
                sheet.write_string(r, c, v)
        sheet.write_datetime(r, 14, datetime.datetime(1900, 1, 1) + datetime.timedelta(days=i * 37), date)
    book.close()


def plain_book(path, rows):
    """Numbers, dates and inline texts as openpyxl writes them."""
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = '人员'
    sheet.append(HEADINGS)
    for i in range(rows):
        cells = person(i)
        cells[0] = i + 1
        cells[6] = 6222020000000000000 + i  # 19 digits: written as the number's digits
        sheet.append(cells + [datetime.date(1899, 12, 31) + datetime.timedelta(days=i * 400)])
    book.save(path)


def convert(source, kind, outdir):
    """LibreOffice's own writing of `source` as `kind` (an output filter)."""
    subprocess.run(['libreoffice', '--headless', '--norestore', '--convert-to', kind, '--outdir', outdir, source],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)


def main(out):
    for kind in ('xls', 'xlsx', 'text'):
        os.makedirs(os.path.join(out, kind), exist_ok=True)
    work = tempfile.mkdtemp()
    try:
        for rows in (20, 90):
            rich = os.path.join(work, 'xlsxwriter-rich-%d.xlsx' % rows)
            rich_book(rich, rows)
            plain = os.path.join(work, 'openpyxl-%d.xlsx' % rows)
            plain_book(plain, rows)
            # 90 rows: a shared string's characters go on in a CONTINUE record.
            for source in (rich, plain) if rows == 20 else (rich,):
                stem = os.path.splitext(os.path.basename(source))[0]
                if rows == 20:
                    shutil.copy(source, os.path.join(out, 'xlsx'))
                lo = os.path.join(work, 'lo')
                os.makedirs(lo, exist_ok=True)
                convert(source, 'xls', lo)
                shutil.move(os.path.join(lo, stem + '.xls'), os.path.join(out, 'xls', 'libreoffice-' + stem + '.xls'))
                if rows == 20:
                    convert(source, 'xlsx:Calc MS Excel 2007 XML', lo)
                    shutil.move(os.path.join(lo, stem + '.xlsx'),
                                os.path.join(out, 'xlsx', 'libreoffice-' + stem + '.xlsx'))
                    convert(source, 'txt:Text - txt - csv (StarCalc):9,34,76', lo)
                    shutil.move(os.path.join(lo, stem + '.txt'), os.path.join(out, 'text', 'libreoffice-' + stem + '.txt'))
    finally:
        shutil.rmtree(work)


if __name__ == '__main__':
    main(sys.argv[1])
