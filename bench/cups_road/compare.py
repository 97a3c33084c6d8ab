#!/usr/bin/env python3
"""Times the classic CUPS road for label printers and Brevanto Print's road on
the same PDFs, in one run, and prints the ratio per case.

The CUPS road is `pdftoraster | rastertolabel` with the Zebra ZPL PPD that
`ppdc` builds from CUPS's sample driver file; for throughput it is a cupsd
queue with that PPD (started here when none runs). Brevanto Print's road is
the server program with one ZPL printer. Both deliver over raw TCP to the same
loopback sink, which throws the bytes away and counts the jobs.

CPU of our road is the server's own CPU plus that of its children (the barcode
readers), read from /proc; CPU of the CUPS road is that of the two filters.

    bench/cups_road/compare.py --build build-bench [--server PATH ...]

With several --server programs (an older build first, say) each is measured
in the same run and gets its own columns.

A row gives the mean over the barcode corpus the fixtures write (shipping
labels with Code 128, QR, PDF417, Data Matrix and Aztec symbols, upright and
turned, vector and raster); corpus_compare.py shows that two builds print it
alike.

The memory run prints each server's resident memory after 1, 100, 1,000 and
2,000 jobs of the label (--memory-jobs, from --memory-clients clients at
once); --memory-only runs only that.
"""
import argparse
import http.client
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

FILTERS = "/usr/lib/cups/filter"
SAMPLE_DRIVERS = "/usr/share/cups/drv/sample.drv"
TICK = os.sysconf("SC_CLK_TCK")


class Sink:
    """A raw TCP printer on loopback: one job per connection, bytes dropped
    (or with `keep`, each job's bytes kept in `kept`, in the order they end)."""

    def __init__(self, keep=False):
        self.keep = keep
        self.kept = []
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(128)
        self.port = self.sock.getsockname()[1]
        self.jobs = 0
        self.cv = threading.Condition()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            conn, _ = self.sock.accept()
            threading.Thread(target=self._drain, args=(conn,), daemon=True).start()

    def _drain(self, conn):
        chunks = []
        with conn:
            got = 0
            while True:
                chunk = conn.recv(1 << 16)
                if not chunk:
                    break
                got += len(chunk)
                if self.keep:
                    chunks.append(chunk)
        if got:
            with self.cv:
                if self.keep:
                    self.kept.append(b"".join(chunks))
                self.jobs += 1
                self.cv.notify_all()

    def wait_for(self, count, limit=600):
        deadline = time.monotonic() + limit
        with self.cv:
            while self.jobs < count:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise RuntimeError(f"only {self.jobs} of {count} jobs reached the printer")
                self.cv.wait(left)


def ipp_attribute(tag, name, value):
    v = value.encode() if isinstance(value, str) else value
    n = name.encode()
    return bytes([tag]) + len(n).to_bytes(2, "big") + n + len(v).to_bytes(2, "big") + v


def print_job_request(uri, document, request_id, copies=1):
    body = bytearray(b"\x02\x00\x00\x02" + request_id.to_bytes(4, "big") + b"\x01")
    body += ipp_attribute(0x47, "attributes-charset", "utf-8")
    body += ipp_attribute(0x48, "attributes-natural-language", "en")
    body += ipp_attribute(0x45, "printer-uri", uri)
    body += ipp_attribute(0x42, "requesting-user-name", "bench")
    body += ipp_attribute(0x42, "job-name", "bench")
    body += ipp_attribute(0x49, "document-format", "application/pdf")
    if copies > 1:
        body += b"\x02" + ipp_attribute(0x21, "copies", copies.to_bytes(4, "big"))
    body += b"\x03"
    return bytes(body) + document


class Client:
    """One IPP client with one kept-alive connection."""

    def __init__(self, host, port, path):
        self.host, self.port, self.path = host, port, path
        self.uri = f"ipp://{host}:{port}{path}"
        self.conn = http.client.HTTPConnection(host, port, timeout=600)
        self.request_id = 0

    def print_job(self, document, copies=1):
        self.request_id += 1
        request = print_job_request(self.uri, document, self.request_id, copies)
        for attempt in range(2):
            try:
                self.conn.request("POST", self.path, request, {"Content-Type": "application/ipp"})
                reply = self.conn.getresponse().read()
                break
            except (http.client.HTTPException, ConnectionError):
                if attempt:
                    raise
                self.conn.close()
                self.conn = http.client.HTTPConnection(self.host, self.port, timeout=600)
        status = int.from_bytes(reply[2:4], "big") if len(reply) >= 4 else 0xFFFF
        if status > 0x00FF:
            raise RuntimeError(f"Print-Job to {self.uri} answered status 0x{status:04x}")


def proc_stat(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # fields[0] is field 3 (state): utime is field 14, so index 11.
    return {"ppid": int(fields[1]), "own": int(fields[11]) + int(fields[12]),
            "children": int(fields[13]) + int(fields[14])}


def tree_cpu(pid):
    """CPU seconds of a process, its reaped children and its live descendants."""
    stats = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                stats[int(entry)] = proc_stat(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    total = 0
    todo = [pid]
    while todo:
        p = todo.pop()
        s = stats.get(p)
        if not s:
            continue
        total += s["own"] + s["children"]
        todo.extend(q for q, t in stats.items() if t["ppid"] == p)
    return total / TICK


def memory_kib(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


class OurServer:
    """The server with one ZPL printer; `printer` overrides the printer's
    settings, and `on_line` is given each line the server logs."""

    def __init__(self, program, sink, dpi, root, printer=None, on_line=None):
        self.home = os.path.join(root, f"home-{dpi}-{len(os.listdir(root))}")
        config = os.path.join(self.home, ".local/share/Brevanto/BrevantoPrintColour")
        os.makedirs(config, mode=0o700)
        settings = json.loads(printers_json(sink.port, dpi))
        settings["printers"][0].update(printer or {})
        with open(os.path.join(config, "printers.json"), "w") as f:
            json.dump(settings, f, indent=2)
        env = dict(os.environ, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, ".local/share"))
        env.pop("BREVANTO_IPP_PORT", None)
        self.process = subprocess.Popen([program, "--port", "0", "--log-stderr"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.port = None
        ready = threading.Event()

        def read_log():
            for raw in self.process.stderr:
                line = raw.decode(errors="replace")
                if self.port is None and "ipp://localhost:" in line:
                    self.port = int(line.split("ipp://localhost:")[1].split("/")[0])
                    ready.set()
                if on_line:
                    on_line(line)
            ready.set()

        threading.Thread(target=read_log, daemon=True).start()
        ready.wait(30)
        if not self.port:
            self.stop()
            raise RuntimeError(f"{program} did not start")
        self.path = "/ipp/print/bench"

    def client(self):
        return Client("127.0.0.1", self.port, self.path)

    def cpu(self):
        return tree_cpu(self.process.pid)

    def memory(self, key):
        return memory_kib(self.process.pid, key)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def printers_json(port, dpi):
    return f"""{{
  "version": 1, "bonjourSharingEnabled": false, "airPrintEnabled": false,
  "allowedDevices": [], "watchedFolders": [], "emailAccounts": [],
  "printers": [{{
    "id": "bench", "name": "Bench Labels", "connectionType": "Network",
    "networkType": "HP JetDirect - Socket", "deviceURI": "127.0.0.1:{port}",
    "make": "Zebra", "model": "GK420d", "language": "ZPL", "resolution": [{dpi}, {dpi}],
    "shared": false, "airPrint": false,
    "sizes": [{{"id": "4x6", "name": "4 x 6 in", "width": 10160, "height": 15240}}]
  }}]
}}
"""


def cups_filters_cpu(ppd, pdf, dpi, runs):
    """Mean CPU seconds and peak memory (KiB) of pdftoraster | rastertolabel."""
    options = f"PageSize=w288h432 Resolution={dpi}dpi"
    env = dict(os.environ, PPD=ppd, CONTENT_TYPE="application/pdf", FINAL_CONTENT_TYPE="application/vnd.cups-raster")
    total, peak = 0.0, 0
    for i in range(runs):
        raster = subprocess.Popen([f"{FILTERS}/pdftoraster", str(i + 1), "bench", "bench", "1", options, pdf],
                                  env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        label = subprocess.Popen([f"{FILTERS}/rastertolabel", str(i + 1), "bench", "bench", "1", options],
                                 env=env, stdin=raster.stdout, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        raster.stdout.close()
        for p in (raster, label):
            _, status, usage = os.wait4(p.pid, 0)
            p.returncode = os.waitstatus_to_exitcode(status)
            if p.returncode:
                raise RuntimeError(f"{p.args[0]} exited with {p.returncode}")
            total += usage.ru_utime + usage.ru_stime
            peak = max(peak, usage.ru_maxrss)
    return total / runs, peak


def our_cpu(program, sink, dpi, pdf_bytes, runs, root):
    """Mean server CPU seconds per job (after one warm-up job)."""
    server = OurServer(program, sink, dpi, root)
    try:
        client = server.client()
        before = sink.jobs
        client.print_job(pdf_bytes)
        sink.wait_for(before + 1)
        start = server.cpu()
        for _ in range(runs):
            client.print_job(pdf_bytes)
        sink.wait_for(before + 1 + runs)
        return (server.cpu() - start) / runs
    finally:
        server.stop()


def send_at_once(conns, pdf_bytes, counts):
    """Each client sends its count of jobs, all clients at once; returns when all are answered."""
    errors = []

    def run(c, n):
        try:
            for _ in range(n):
                c.print_job(pdf_bytes)
        except Exception as e:  # reported below
            errors.append(e)

    threads = [threading.Thread(target=run, args=(c, n)) for c, n in zip(conns, counts)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if errors:
        raise errors[0]


def throughput(make_client, sink, pdf_bytes, clients, jobs_each):
    """Jobs per second from `clients` clients sending `jobs_each` jobs each."""
    conns = [make_client() for _ in range(clients)]
    before = sink.jobs
    start = time.monotonic()
    send_at_once(conns, pdf_bytes, [jobs_each] * clients)
    sink.wait_for(before + clients * jobs_each)
    return clients * jobs_each / (time.monotonic() - start)


def our_memory(program, sink, pdf_bytes, root):
    """Peak and after-job resident memory (MiB) of the server for one document."""
    server = OurServer(program, sink, 203, root)
    try:
        client = server.client()
        before = sink.jobs
        idle = server.memory("VmRSS")
        client.print_job(pdf_bytes)
        sink.wait_for(before + 1)
        time.sleep(3)
        return idle / 1024, server.memory("VmHWM") / 1024, server.memory("VmRSS") / 1024
    finally:
        server.stop()


def our_memory_over_jobs(program, sink, pdf_bytes, root, marks, clients):
    """Resident memory (MiB) of the server after each count of jobs in `marks`,
    sent by `clients` clients at once (the counts are reached exactly)."""
    server = OurServer(program, sink, 203, root)
    try:
        conns = [server.client() for _ in range(clients)]
        before = sink.jobs
        rss = {0: server.memory("VmRSS") / 1024}
        done = 0
        for mark in marks:
            share = [(mark - done) // clients + (1 if i < (mark - done) % clients else 0) for i in range(clients)]
            send_at_once(conns, pdf_bytes, share)
            done = mark
            sink.wait_for(before + done)
            rss[mark] = server.memory("VmRSS") / 1024
        return rss
    finally:
        server.stop()


class CupsQueue:
    """A cupsd queue with the Zebra PPD printing to the sink."""

    def __init__(self, ppd, sink, dpi):
        self.started = None
        if not scheduler_running():
            os.makedirs("/run/cups", exist_ok=True)
            self.started = subprocess.Popen(["cupsd", "-f"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(50):
                if scheduler_running():
                    break
                time.sleep(0.2)
        self.name = f"brevanto-bench-{os.getpid()}"
        subprocess.run(["lpadmin", "-p", self.name, "-E", "-v", f"socket://127.0.0.1:{sink.port}", "-P", ppd,
                        "-o", "PageSize=w288h432", "-o", f"Resolution={dpi}dpi"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def client(self):
        return Client("localhost", 631, f"/printers/{self.name}")

    def close(self):
        subprocess.run(["lpadmin", "-x", self.name], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if self.started:
            self.started.terminate()
            self.started.wait()


def scheduler_running():
    r = subprocess.run(["lpstat", "-r"], capture_output=True, text=True)
    return "scheduler is running" in r.stdout


def row(case, cups, ours, unit):
    cells = "  ".join(f"{o:9.3f} ({o / cups:.2f})" for o in ours)
    print(f"{case:48} CUPS {cups:9.3f} {unit:7} ours {cells}", flush=True)


def cpu_and_throughput(args, servers, names, sink, ppd, docs, data, root):
    """The CPU, peak memory and throughput cases, each road after the other."""
    for dpi in (203, 300):
        cups, _ = cups_filters_cpu(ppd, docs["label-4x6.pdf"], dpi, args.runs)
        ours = [our_cpu(s, sink, dpi, data["label-4x6.pdf"], args.runs, root) for s in servers]
        row(f"4 x 6 label, {dpi} dpi, CPU per job", cups, ours, "s")
    cups, _ = cups_filters_cpu(ppd, docs["label-4x6-barcodes.pdf"], 203, args.runs)
    ours = [our_cpu(s, sink, 203, data["label-4x6-barcodes.pdf"], args.runs, root) for s in servers]
    row("4 x 6 label, Code 128 + QR, 203 dpi, CPU per job", cups, ours, "s")
    # The barcode corpus, which corpus_compare.py prints on two builds to
    # show that they print it alike: the mean over its pages.
    corpus = sorted(n for n in docs if n.startswith("corpus/"))
    if corpus:
        runs_each = max(2, args.runs // 5)
        cups = sum(cups_filters_cpu(ppd, docs[n], 203, runs_each)[0] for n in corpus) / len(corpus)
        ours = [sum(our_cpu(s, sink, 203, data[n], runs_each, root) for n in corpus) / len(corpus) for s in servers]
        row(f"barcode corpus ({len(corpus)} pages), 203 dpi, CPU per job", cups, ours, "s")
    runs10 = max(3, args.runs // 4)
    cups, _ = cups_filters_cpu(ppd, docs["a4-10.pdf"], 203, runs10)
    ours = [our_cpu(s, sink, 203, data["a4-10.pdf"], runs10, root) for s in servers]
    row("10-page A4 document, 203 dpi, CPU per job", cups, ours, "s")
    _, cups_peak = cups_filters_cpu(ppd, docs["a4-50.pdf"], 203, 1)
    mem = [our_memory(s, sink, data["a4-50.pdf"], root) for s in servers]
    row("50-page A4 document, peak memory", cups_peak / 1024, [m[1] for m in mem], "MiB")
    for name, (idle, peak, after) in zip(names, mem):
        print(f"    {name}: idle {idle:.1f} MiB, peak {peak:.1f} MiB, after the job {after:.1f} MiB")

    if not args.no_cupsd:
        queue = CupsQueue(ppd, sink, 203)
        try:
            for clients in (1, 4, 8, 16):
                jobs_each = max(2, args.jobs_each // 2) if clients == 1 else args.jobs_each
                cups = throughput(queue.client, sink, data["label-4x6.pdf"], clients, jobs_each)
                ours = []
                for s in servers:
                    server = OurServer(s, sink, 203, root)
                    try:
                        ours.append(throughput(server.client, sink, data["label-4x6.pdf"], clients, jobs_each))
                    finally:
                        server.stop()
                row(f"throughput, {clients:2} clients, one printer", cups, ours, "jobs/s")
        finally:
            queue.close()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "../../build-bench"))
    parser.add_argument("--server", action="append", help="server program (repeatable)")
    parser.add_argument("--runs", type=int, default=20, help="jobs per CPU case")
    parser.add_argument("--jobs-each", type=int, default=8, help="jobs per client in the throughput cases")
    parser.add_argument("--no-cupsd", action="store_true", help="leave out the cupsd throughput cases")
    parser.add_argument("--memory-jobs", type=int, default=2000,
                        help="jobs of the memory run, RSS printed after 1, 100, 1,000 and 2,000 of them (0: none)")
    parser.add_argument("--memory-clients", type=int, default=4, help="clients of the memory run")
    parser.add_argument("--memory-only", action="store_true", help="only the memory run over many jobs")
    args, _ = parser.parse_known_args()

    for tool in ("ppdc", f"{FILTERS}/pdftoraster", f"{FILTERS}/rastertolabel"):
        if not shutil.which(tool):
            print(f"cups_road: {tool} is not installed; the side-by-side run is left out")
            return 0
    servers = args.server or [os.path.join(args.build, "BrevantoPrintServer/main/BrevantoPrintServer")]
    root = tempfile.mkdtemp(prefix="brevanto-cups-road-")
    try:
        subprocess.run([os.path.join(args.build, "bench/cups_road/cups_road_fixtures"), root], check=True)
        subprocess.run(["ppdc", "-d", os.path.join(root, "ppd"), SAMPLE_DRIVERS], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ppd = os.path.join(root, "ppd", "zebra.ppd")
        names = ["label-4x6.pdf", "label-4x6-barcodes.pdf", "a4-10.pdf", "a4-50.pdf"]
        if os.path.isdir(os.path.join(root, "corpus")):
            names += ["corpus/" + n for n in os.listdir(os.path.join(root, "corpus")) if n.endswith(".pdf")]
        docs = {name: os.path.join(root, name) for name in names}
        data = {name: open(path, "rb").read() for name, path in docs.items()}
        memory_cases = ["label-4x6.pdf"]
        sink = Sink()
        names = [os.path.relpath(s) for s in servers]

        print(f"servers: {', '.join(names)}  (ratio = ours / CUPS)", flush=True)
        if not args.memory_only:
            cpu_and_throughput(args, servers, names, sink, ppd, docs, data, root)
        if args.memory_jobs > 0:
            marks = [m for m in (1, 100, 1000, 2000) if m < args.memory_jobs] + [args.memory_jobs]
            for name, s in zip(names, servers):
                for case in memory_cases:
                    rss = our_memory_over_jobs(s, sink, data[case], root, marks, args.memory_clients)
                    cells = ", ".join(f"{m} jobs {v:.1f}" for m, v in rss.items() if m)
                    print(f"    {name}: {case} RSS MiB: idle {rss[0]:.1f}, {cells}", flush=True)
        return 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
