"""A loopback SMTP server for the alert tests (Debian's aiosmtpd; run with /usr/bin/python3).

Usage: smtp_recorder.py USER PASSWORD
Prints "PORT n" once it listens on 127.0.0.1, then one "MAIL {json}" line per message
accepted (from, to, subject, body decoded) and one "AUTH-FAILED" line per refused login.
Logins are required and checked against USER and PASSWORD; TLS is not offered.
"""
import asyncio
import email
import email.policy
import json
import socket
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

user, password = sys.argv[1].encode(), sys.argv[2].encode()


def say(line):
    print(line, flush=True)


class Recorder:
    async def handle_DATA(self, server, session, envelope):
        message = email.message_from_bytes(envelope.content, policy=email.policy.default)
        say("MAIL " + json.dumps({
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "subject": str(message["subject"]),
            "body": message.get_content(),
            "raw": envelope.content.decode("utf-8", "replace"),
        }))
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == user and auth_data.password == password
    if not ok:
        say("AUTH-FAILED")
    return AuthResult(success=ok, handled=False)


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen()
    loop = asyncio.new_event_loop()
    loop.run_until_complete(loop.create_server(
        lambda: SMTP(Recorder(), authenticator=authenticator, auth_required=True, auth_require_tls=False),
        sock=listener))
    say("PORT %d" % listener.getsockname()[1])
    loop.run_forever()


main()
