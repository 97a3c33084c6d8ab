#!/usr/bin/env python3
"""Reads one received message with Python's email package and prints what a
mail program would show, as JSON; the attachment's bytes go to argv[2]."""
import email
import email.policy
import json
import sys

with open(sys.argv[1], "rb") as f:
    msg = email.message_from_binary_file(f, policy=email.policy.default)

out = {
    "subject": str(msg["subject"]),
    "from_name": msg["from"].addresses[0].display_name if msg["from"] else None,
    "from_address": msg["from"].addresses[0].addr_spec if msg["from"] else None,
    "to": [a.addr_spec for a in msg["to"].addresses],
    "message_id": str(msg["message-id"]),
    "date": str(msg["date"]),
    "defects": [str(d) for d in msg.defects],
    "parts": [],
}
for part in msg.iter_parts():
    entry = {"type": part.get_content_type(), "filename": part.get_filename()}
    if part.get_content_maintype() == "text":
        entry["text"] = part.get_content()
    else:
        with open(sys.argv[2], "wb") as f:
            f.write(part.get_payload(decode=True))
    out["parts"].append(entry)
print(json.dumps(out))
