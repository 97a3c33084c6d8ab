"""What the packaging tests share: failures gathered as they are found (so
one run lists them all) and reported at the end."""
import sys

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def finish(success_line):
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print(success_line)
