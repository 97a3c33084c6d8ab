#!/usr/bin/env python3
"""An SMTP server for the mailer's tests: plain, STARTTLS or SMTPS, with AUTH
(or, with --no-auth, taking mail from anyone, as a local relay does).

Listens on a free loopback port and writes it to <out>/port once listening.
Every message goes to <out>/message-N.eml with its envelope in
<out>/message-N.json; every login attempt is appended to <out>/auth.jsonl.
"""
import argparse
import asyncio
import base64
import json
import logging
import os
import ssl
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

# Logins over plain SMTP are what the "none" security case is about.
warnings.simplefilter("ignore")
logging.getLogger("mail.log").setLevel(logging.CRITICAL)

parser = argparse.ArgumentParser()
parser.add_argument("--mode", choices=["plain", "starttls", "smtps"], required=True)
parser.add_argument("--config", help="JSON with user, password and, for TLS, cert and key")
parser.add_argument("--no-auth", action="store_true")
parser.add_argument("--out", required=True)
args = parser.parse_args()
config = {}
if args.config:
    with open(args.config, encoding="utf-8") as f:
        config = json.load(f)


class Handler:
    def __init__(self):
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(args.out, f"message-{self.count}")
        with open(base + ".eml.part", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".json", "w", encoding="utf-8") as f:
            json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos}, f)
        os.rename(base + ".eml.part", base + ".eml")
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = False
    if isinstance(auth_data, LoginPassword):
        with open(os.path.join(args.out, "auth.jsonl"), "a", encoding="utf-8") as f:
            f.write(json.dumps({
                "mechanism": mechanism,
                "login": base64.b64encode(auth_data.login).decode(),
                "password": base64.b64encode(auth_data.password).decode(),
            }) + "\n")
        ok = (auth_data.login == config["user"].encode("utf-8")
              and auth_data.password == config["password"].encode("utf-8"))
    return AuthResult(success=ok, handled=False)


def tls_context():
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(config["cert"], config["key"])
    return ctx


async def main():
    kwargs = dict(auth_required=not args.no_auth, authenticator=authenticator, auth_require_tls=False, hostname="test.invalid")
    server_ssl = None
    if args.mode == "starttls":
        kwargs.update(tls_context=tls_context(), require_starttls=True, auth_require_tls=True)
    elif args.mode == "smtps":
        server_ssl = tls_context()
    handler = Handler()
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(handler, **kwargs), host="127.0.0.1", port=0, ssl=server_ssl)
    port = server.sockets[0].getsockname()[1]
    with open(os.path.join(args.out, "port.part"), "w") as f:
        f.write(str(port))
    os.rename(os.path.join(args.out, "port.part"), os.path.join(args.out, "port"))
    async with server:
        await server.serve_forever()


asyncio.run(main())
