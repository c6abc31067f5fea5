#!/usr/bin/python3
"""The job done the way an administrator might script it instead: pymysql and
requests, one run, timed. Usage: python_sync.py MODE LIMIT URL (MODE single|array);
database settings from the MLV_TEST_MYSQL_* environment."""
import decimal
import json
import os
import sys
import time
from datetime import date, datetime

import pymysql
import requests


def convert(value):
    if isinstance(value, (datetime, date)):
        return value.isoformat()
    if isinstance(value, decimal.Decimal):
        return str(value)
    return value


def main():
    mode, limit, url = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    start = time.perf_counter()
    db = pymysql.connect(host=os.environ["MLV_TEST_MYSQL_HOST"], port=int(os.environ["MLV_TEST_MYSQL_PORT"]),
                         user=os.environ["MLV_TEST_MYSQL_USER"], password=os.environ["MLV_TEST_MYSQL_PASSWORD"],
                         database=os.environ["MLV_TEST_MYSQL_DATABASE"], charset="utf8mb4",
                         cursorclass=pymysql.cursors.DictCursor)
    with db.cursor() as cursor:
        cursor.execute(f"SELECT * FROM `bench_punches` WHERE `Id` >= %s ORDER BY `Id` LIMIT {limit}", ("0",))
        rows = cursor.fetchall()
    db.close()
    mapping = {"id": "Id", "code": "UserId", "at": "LogTime", "amount": "Amount", "temp": "Temp", "note": "Note"}
    payloads = [{field: convert(row.get(column)) for field, column in mapping.items()} for row in rows]
    session = requests.Session()
    if mode == "array":
        session.post(url, json={"punches_data": payloads}, timeout=30).raise_for_status()
    else:
        for payload in payloads:
            session.post(url, data=payload, timeout=30).raise_for_status()
    print(f"run={time.perf_counter() - start}")


main()
