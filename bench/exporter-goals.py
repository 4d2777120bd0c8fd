"""Drives the metrics endpoint for bench/exporter-goals.sh: N probes in a
row, /metrics every 100 ms while each runs; prints the goals' figures."""
import http.client
import statistics
import sys
import threading
import time

endpoint, target, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
host, port = endpoint.split(":")


def get(path, timeout=300, headers=None):
    connection = http.client.HTTPConnection(host, int(port), timeout=timeout)
    start = time.monotonic()
    connection.request("GET", path, headers=headers or {})
    response = connection.getresponse()
    body = response.read().decode()
    connection.close()
    return response.status, body, time.monotonic() - start


def sample(body, name):
    for line in body.splitlines():
        if line.startswith(name + " "):
            return float(line.split()[-1])
    return None


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


overheads, metrics_times, resident = [], [], {}
for probe in range(1, count + 1):
    done = threading.Event()

    def poll():
        while not done.wait(0.1):
            metrics_times.append(get("/metrics", timeout=10)[2])

    poller = threading.Thread(target=poll)
    poller.start()
    status, body, took = get("/probe?target=" + target,
                             headers={"X-Prometheus-Scrape-Timeout-Seconds": "290"})
    done.set()
    poller.join()
    if status != 200:
        print(f"probe {probe}: status {status}: {body.strip()}")
        continue
    overheads.append(took - sample(body, "dorsel_probe_duration_seconds"))
    if probe in (10, count):
        resident[probe] = sample(get("/metrics")[1], "process_resident_memory_bytes")

ms = 1000
print(f"probes answered: {len(overheads)} of {count}")
print(f"answer beyond the check's own duration: median {statistics.median(overheads) * ms:.1f} ms, "
      f"max {max(overheads) * ms:.1f} ms (goal: within 1000 ms)")
print(f"/metrics while a probe runs ({len(metrics_times)} answers): median "
      f"{statistics.median(metrics_times) * ms:.2f} ms, p99 {percentile(metrics_times, 0.99) * ms:.2f} ms, "
      f"max {max(metrics_times) * ms:.2f} ms (goal: within 50 ms)")
if 10 in resident and count in resident:
    print(f"resident memory after 10 probes {resident[10] / 1024:.0f} KiB, after {count} "
          f"{resident[count] / 1024:.0f} KiB: {(resident[count] - resident[10]) / 1024:+.0f} KiB (goal: within 2048 KiB)")
