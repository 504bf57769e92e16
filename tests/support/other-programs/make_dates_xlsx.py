#!/usr/bin/python3
"""Writes xlsx-dates-in-text-columns.xlsx and its 1904 twin with XlsxWriter
(python3-xlsxwriter): eight staff rows, each a whole person under the
register's headings, whose remarks hold a date, a Chinese date format, a date
and time, a time, a locale-tagged date format typed as a day number, a number
with a unit in its format, a number with thousands separators and a date typed
as text. /usr/bin/python3 make_dates_xlsx.py [DIR]."""
import datetime
import os
import sys

import xlsxwriter

HEADINGS = ['编号', '姓名', '性别', '身份证号', '开户银行地(市州)分行', '开户银行县(市区)支行或分理处', '银行账号',
            '工作单位', '手机号码', '聘为考试工作人员', '可聘岗位1', '可聘岗位2', '聘为面试考官', '备注']

# The remark of each row: how it is written and in which number format.
REMARKS = [
    ('date', datetime.date(2024, 1, 5), 'yyyy-mm-dd'),
    ('date', datetime.date(1999, 12, 31), 'yyyy"年"m"月"d"日"'),
    ('date', datetime.datetime(2024, 3, 1, 8, 30, 15), 'yyyy-mm-dd hh:mm:ss'),
    ('date', datetime.time(13, 45), 'hh:mm'),
    # Day 61 of the 1900 calendar, day 60 of the 1904 one: 1 March of each.
    ('number', None, '[$-zh-CN]m/d/yy'),
    ('number', 12.5, '0.00"d"'),
    ('number', 1234567, '#,##0'),
    ('string', '2024-01-05', '@'),
]


def person(i):
    """The texts of the i-th person, columns 1 to 12 (the remark apart)."""
    return ['人%d' % (i + 1), '1', '4301021990010100%02d' % i, '', '', '', '430102001', '', '', '', '', '']


def write(path, in1904):
    book = xlsxwriter.Workbook(path, {'date_1904': in1904})
    book.set_properties({'created': datetime.datetime(2026, 12, 18, 12, 51, 20)})
    sheet = book.add_worksheet('人员')
    for c, h in enumerate(HEADINGS):
        sheet.write_string(0, c, h)
    for i, (kind, value, fmt) in enumerate(REMARKS):
        row = i + 1
        sheet.write_number(row, 0, row)
        for c, text in enumerate(person(i), start=1):
            if text:
                sheet.write_string(row, c, text)
        style = book.add_format({'num_format': fmt})
        if kind == 'date':
            sheet.write_datetime(row, 13, value, style)
        elif kind == 'number':
            sheet.write_number(row, 13, value if value is not None else (60 if in1904 else 61), style)
        else:
            sheet.write_string(row, 13, value, style)
    book.close()


def main(out):
    write(os.path.join(out, 'xlsx-dates-in-text-columns.xlsx'), False)
    write(os.path.join(out, 'xlsx-dates-in-text-columns-1904.xlsx'), True)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
