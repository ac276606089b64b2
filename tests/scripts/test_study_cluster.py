#!/usr/bin/python3
"""vornesk-study on more than one machine, for real: a tiny positions study
run as a Slurm array job on a single-node Slurm (munged, slurmctld and
slurmd started here in a temporary folder, on free loopback ports), and as
GNU parallel's job list over ssh to an sshd started here on a loopback port
with a temporary host key and authorized key.  Both results, merged, must
equal a local run's row for row.

  test_study_cluster.py [SlurmTest|SshTest]

Every daemon is started by the test and stopped by it (terminated, then
killed); every wait has a deadline, so a broken setup fails instead of
hanging.  Needs scripts/install-deps.sh (slurm-wlm, munge, openssh-server,
parallel) and VORNESK_ENGINE."""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("VORNESK_SOURCE_DIR", os.path.dirname(os.path.dirname(HERE)))
STUDY = os.path.join(SOURCE_DIR, "tools", "vornesk-study")
SUITE = os.path.join(SOURCE_DIR, "games", "positions")
ENGINE = os.environ.get("VORNESK_ENGINE")
PYTHON = "/usr/bin/python3"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(what, check, seconds, log_files=()):
    """Polls check() until it is true; fails with the logs after the deadline."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if check():
            return
        time.sleep(0.2)
    logs = ""
    for path in log_files:
        if os.path.exists(path):
            with open(path, errors="replace") as f:
                logs += "\n--- %s ---\n%s" % (path, f.read()[-3000:])
    raise AssertionError("%s: not within %d s%s" % (what, seconds, logs))


def stop(proc, name):
    """Stops a daemon this test started: terminate, then kill."""
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        print("%s did not stop on SIGTERM; killed" % name, file=sys.stderr)
        proc.kill()
        proc.wait(timeout=20)


def tiny_study(folder):
    """Two positions (one middle game, one endgame), two settings, depth 3."""
    positions = [os.path.join(SUITE, n) for n in sorted(os.listdir(SUITE))
                 if n.startswith(("020-m-", "150-e-"))]
    assert len(positions) == 2, positions
    return ["--design", "positions", "--engine", ENGINE, "--games"] + positions + [
        "--depth", "3", "--schemes", "deep,big1", "--levels", "2", "--tt-bits", "10,12",
        "--random-tab", os.path.join(SOURCE_DIR, "docs", "study", "random.tab")]


def canonical(path):
    return subprocess.run([PYTHON, STUDY, "canonical", "--csv", path, "--no-times"],
                          capture_output=True, text=True, check=True, timeout=120).stdout


class ClusterCase(unittest.TestCase):
    def setUp(self):
        if not ENGINE:
            self.skipTest("VORNESK_ENGINE names no engine")
        self.dir = tempfile.mkdtemp(prefix="study-cluster-")
        self.matrix = tiny_study(self.dir)
        local = os.path.join(self.dir, "local")
        result = subprocess.run([PYTHON, STUDY, "run"] + self.matrix + ["--out", local, "-j", "2"],
                                capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.local = canonical(os.path.join(local, "results.csv"))
        self.assertEqual(len(self.local.splitlines()), 1 + 8)
        self.dist = os.path.join(self.dir, "dist")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def broken_node_matrix(self):
        """The study's matrix with an engine path that, on the node, names a
        binary its processor cannot run: it dies of an illegal instruction."""
        engine = os.path.join(self.dir, "old-node", "vornesk")
        os.makedirs(os.path.dirname(engine))
        with open(engine, "w") as f:
            f.write("#!/bin/sh\nkill -ILL $$\n")
        os.chmod(engine, 0o755)
        matrix = list(self.matrix)
        matrix[matrix.index("--engine") + 1] = engine
        return matrix, "the engine %s does not start on node %s: killed by SIGILL" % (engine, socket.gethostname())

    def merge_and_compare(self, parts):
        merged = subprocess.run([PYTHON, STUDY, "merge", "--csv", os.path.join(self.dist, "results.csv")]
                                + parts, capture_output=True, text=True, timeout=120)
        self.assertEqual(merged.returncode, 0, merged.stderr)
        self.assertIn("merged 8 cells", merged.stderr)
        self.assertEqual(canonical(os.path.join(self.dist, "results.csv")), self.local)
        # Nothing is left to run.
        again = subprocess.run([PYTHON, STUDY, "jobs"] + self.matrix + ["--out", self.dist],
                               capture_output=True, text=True, timeout=120)
        self.assertEqual((again.returncode, again.stdout), (0, ""), again.stderr)


class SlurmTest(ClusterCase):
    def setUp(self):
        super().setUp()
        for prog in ("munged", "slurmctld", "slurmd", "sbatch", "sinfo", "squeue", "scancel"):
            self.assertTrue(shutil.which(prog) or os.path.exists("/usr/sbin/" + prog),
                            "%s missing: run scripts/install-deps.sh" % prog)
        self.procs = []
        self.slurm = os.path.join(self.dir, "slurm")
        for sub in ("state", "spool", "munge"):
            os.makedirs(os.path.join(self.slurm, sub))
        d = self.slurm
        key = os.path.join(d, "munge", "munge.key")
        with open(key, "wb") as f:
            f.write(os.urandom(1024))
        os.chmod(key, 0o400)
        os.chmod(os.path.join(d, "munge"), 0o700)
        self.socket = os.path.join(d, "munge", "munge.socket")
        host = socket.gethostname().split(".")[0]
        self.conf = os.path.join(d, "slurm.conf")
        with open(self.conf, "w") as f:
            f.write("\n".join([
                "ClusterName=vornesk-test",
                "SlurmctldHost=%s(127.0.0.1)" % host,
                "SlurmUser=root", "SlurmdUser=root",
                "SlurmctldPort=%d" % free_port(), "SlurmdPort=%d" % free_port(),
                "AuthType=auth/munge", "CredType=cred/munge",
                "AuthInfo=socket=%s" % self.socket,
                "StateSaveLocation=%s/state" % d, "SlurmdSpoolDir=%s/spool" % d,
                "SlurmctldPidFile=%s/slurmctld.pid" % d, "SlurmdPidFile=%s/slurmd.pid" % d,
                "SlurmctldLogFile=%s/slurmctld.log" % d, "SlurmdLogFile=%s/slurmd.log" % d,
                "ProctrackType=proctrack/linuxproc", "TaskPlugin=task/none",
                "JobAcctGatherType=jobacct_gather/none", "AccountingStorageType=accounting_storage/none",
                "SchedulerType=sched/builtin", "SelectType=select/cons_tres",
                "SelectTypeParameters=CR_Core", "ReturnToService=2", "MpiDefault=none",
                "SlurmctldTimeout=30", "SlurmdTimeout=30", "InactiveLimit=0", "KillWait=5",
                "NodeName=%s NodeAddr=127.0.0.1 CPUs=2 RealMemory=1000 State=UNKNOWN" % host,
                "PartitionName=study Nodes=%s Default=YES MaxTime=60 State=UP" % host, ""]))
        self.env = dict(os.environ, SLURM_CONF=self.conf)
        self.addCleanup(self.stop_cluster)
        self.start("munged", ["munged", "--foreground", "--force", "--key-file=" + key,
                              "--socket=" + self.socket, "--pid-file=%s/munge/munged.pid" % d,
                              "--log-file=%s/munge/munged.log" % d, "--seed-file=%s/munge/seed" % d])
        wait_for("munged's socket", lambda: os.path.exists(self.socket), 120,
                 ["%s/munge/munged.log" % d])
        self.start("slurmctld", ["slurmctld", "-D", "-f", self.conf])
        self.start("slurmd", ["slurmd", "-D", "-f", self.conf])
        wait_for("the node to be idle", self.node_idle, 300,
                 ["%s/slurmctld.log" % d, "%s/slurmd.log" % d])

    def start(self, name, cmd):
        log = open(os.path.join(self.slurm, name + ".out"), "w")
        proc = subprocess.Popen(cmd, env=self.env, stdin=subprocess.DEVNULL, stdout=log,
                                stderr=subprocess.STDOUT, start_new_session=True)
        log.close()
        self.procs.append((name, proc))

    def node_idle(self):
        for name, proc in self.procs:
            if proc.poll() is not None:
                with open(os.path.join(self.slurm, name + ".out"), errors="replace") as f:
                    raise AssertionError("%s ended with status %d: %s" % (name, proc.returncode, f.read()[-2000:]))
        r = subprocess.run(["sinfo", "-h", "-o", "%t"], env=self.env, capture_output=True,
                           text=True, timeout=30)
        return r.returncode == 0 and r.stdout.split() == ["idle"]

    def stop_cluster(self):
        # Cancel whatever is left of the study's jobs first, so that no job
        # step outlives the daemons.
        try:
            subprocess.run(["scancel", "--name=vornesk-study"], env=self.env, capture_output=True, timeout=30)
            wait_for("the jobs to end", lambda: subprocess.run(
                ["squeue", "-h"], env=self.env, capture_output=True, text=True, timeout=30).stdout.strip() == "",
                60)
        except (AssertionError, subprocess.TimeoutExpired, OSError):
            pass
        for name, proc in reversed(self.procs):
            stop(proc, name)

    def test_array_job_gives_the_local_rows(self):
        jobs = subprocess.run([PYTHON, STUDY, "jobs", "--slurm", "--per-task", "3"] + self.matrix
                              + ["--out", self.dist], capture_output=True, text=True, timeout=120)
        self.assertEqual(jobs.returncode, 0, jobs.stderr)
        script = os.path.join(self.dist, "slurm", "study.sbatch")
        with open(script) as f:
            self.assertIn("#SBATCH --array=0-2\n", f.read())  # 8 cells, 3 per task
        submitted = subprocess.run(["sbatch", "--wait", "--parsable", script], env=self.env,
                                   capture_output=True, text=True, timeout=600)
        logs = ""
        for name in sorted(os.listdir(os.path.join(self.dist, "slurm", "logs"))):
            with open(os.path.join(self.dist, "slurm", "logs", name), errors="replace") as f:
                logs += "--- %s\n%s" % (name, f.read()[-2000:])
        self.assertEqual(submitted.returncode, 0, submitted.stderr + logs)
        parts_dir = os.path.join(self.dist, "slurm", "parts")
        parts = sorted(os.path.join(parts_dir, n) for n in os.listdir(parts_dir))
        self.assertEqual([os.path.basename(p) for p in parts], ["task-0.csv", "task-1.csv", "task-2.csv"])
        self.merge_and_compare(parts)


    def test_a_task_on_a_node_where_the_engine_does_not_start_fails_saying_why(self):
        matrix, message = self.broken_node_matrix()
        out = os.path.join(self.dir, "broken")
        jobs = subprocess.run([PYTHON, STUDY, "jobs", "--slurm", "--per-task", "8"] + matrix + ["--out", out],
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(jobs.returncode, 0, jobs.stderr)
        submitted = subprocess.run(["sbatch", "--wait", "--parsable", os.path.join(out, "slurm", "study.sbatch")],
                                   env=self.env, capture_output=True, text=True, timeout=600)
        with open(os.path.join(out, "slurm", "logs", "task-0.log"), errors="replace") as f:
            log = f.read()
        self.assertNotEqual(submitted.returncode, 0, log)
        self.assertIn(message, log)
        self.assertNotIn("FAILED", log, "the task went on to its cells")
        self.assertEqual(os.listdir(os.path.join(out, "slurm", "parts")), [])


class SshTest(ClusterCase):
    def setUp(self):
        super().setUp()
        for prog in ("/usr/sbin/sshd", "ssh", "ssh-keygen", "parallel"):
            self.assertTrue(shutil.which(prog), "%s missing: run scripts/install-deps.sh" % prog)
        d = os.path.join(self.dir, "ssh")
        os.makedirs(d)
        for name in ("host_key", "user_key"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", os.path.join(d, name)],
                           check=True, timeout=60)
        shutil.copy(os.path.join(d, "user_key.pub"), os.path.join(d, "authorized_keys"))
        self.port = free_port()
        config = os.path.join(d, "sshd_config")
        with open(config, "w") as f:
            f.write("\n".join([
                "Port %d" % self.port, "ListenAddress 127.0.0.1",
                "HostKey %s/host_key" % d, "AuthorizedKeysFile %s/authorized_keys" % d,
                "PidFile %s/sshd.pid" % d, "PasswordAuthentication no",
                "KbdInteractiveAuthentication no", "PubkeyAuthentication yes",
                "PermitRootLogin prohibit-password", "StrictModes no", "UsePAM no",
                "AllowUsers %s" % self.user(), ""]))
        # sshd insists on its privilege-separation folder.
        os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
        log = open(os.path.join(d, "sshd.log"), "w")
        self.sshd = subprocess.Popen(["/usr/sbin/sshd", "-D", "-e", "-f", config], stdin=subprocess.DEVNULL,
                                     stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        log.close()
        self.addCleanup(stop, self.sshd, "sshd")
        self.ssh = ("ssh -p %d -i %s/user_key -o IdentitiesOnly=yes -o BatchMode=yes "
                    "-o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR"
                    % (self.port, d))

        def answers():
            if self.sshd.poll() is not None:
                raise AssertionError("sshd ended with status %d" % self.sshd.returncode)
            return subprocess.run(self.ssh.split() + ["127.0.0.1", "true"], capture_output=True,
                                  timeout=30, stdin=subprocess.DEVNULL).returncode == 0
        wait_for("sshd to answer", answers, 180, [os.path.join(d, "sshd.log")])

    @staticmethod
    def user():
        import pwd
        return pwd.getpwuid(os.getuid()).pw_name

    def test_parallel_over_ssh_gives_the_local_rows(self):
        jobs = subprocess.run([PYTHON, STUDY, "jobs"] + self.matrix + ["--out", self.dist],
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(jobs.returncode, 0, jobs.stderr)
        self.assertEqual(len(jobs.stdout.splitlines()), 8)
        returned = os.path.join(self.dir, "returned.csv")
        with open(returned, "w") as out:
            run = subprocess.run(["parallel", "--will-cite", "--ssh", self.ssh,
                                  "--sshlogin", "2/127.0.0.1", "--joblog", os.path.join(self.dir, "jobs.log")],
                                 input=jobs.stdout, stdout=out, stderr=subprocess.PIPE, text=True,
                                 timeout=600)
        with open(os.path.join(self.dir, "jobs.log")) as f:
            joblog = f.read()
        self.assertEqual(run.returncode, 0, run.stderr + joblog)
        # Every job ran on the host over ssh, not here.
        self.assertEqual(joblog.count("127.0.0.1"), 8, joblog)
        self.merge_and_compare([returned])

    def test_a_job_on_a_node_where_the_engine_does_not_start_fails_saying_why(self):
        matrix, message = self.broken_node_matrix()
        jobs = subprocess.run([PYTHON, STUDY, "jobs"] + matrix + ["--out", os.path.join(self.dir, "broken")],
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(jobs.returncode, 0, jobs.stderr)
        run = subprocess.run(["parallel", "--will-cite", "--ssh", self.ssh, "--sshlogin", "2/127.0.0.1"],
                             input=jobs.stdout, capture_output=True, text=True, timeout=600)
        self.assertEqual(run.returncode, 8, run.stderr)  # parallel's count of failed jobs
        self.assertEqual(run.stderr.count(message), 8, run.stderr)
        self.assertEqual(run.stdout, "")


if __name__ == "__main__":
    unittest.main()
