# shellcheck shell=bash
# Real OpenSSH servers on loopback addresses, one a "host", for tests of
# running on many machines. Each server has its own configuration and host
# key in $SSH_HOSTS and lets in only the key made here; every session runs in
# a home of its own for that host ($SSH_HOSTS/homes/NAME), with a temporary
# folder of its own ($SSH_HOSTS/homes/NAME.tmp), so the hosts share no files,
# with a PATH chosen per host. The user is the one running the test.
#
#   start_ssh_hosts             once: the keys, the client configuration
#   start_ssh_host NAME ADDRESS [PATH]
#   stop_ssh_hosts              (also on EXIT when the caller traps it; removes $SSH_HOSTS)
#
# The client side is $SSH_HOSTS/ssh (ssh with the configuration); export
# PARALLEL_SSH="$SSH_HOSTS/ssh" for GNU parallel and sorvane-batch --hosts.

start_ssh_hosts() {
  : "${SSH_HOSTS:?}"
  mkdir -p "$SSH_HOSTS/homes"
  ssh-keygen -q -t ed25519 -N '' -f "$SSH_HOSTS/host_key"
  ssh-keygen -q -t ed25519 -N '' -f "$SSH_HOSTS/user_key"
  cp "$SSH_HOSTS/user_key.pub" "$SSH_HOSTS/authorized_keys"
  # The session of a host: its own home, its own PATH, the command as sshd runs it.
  cat >"$SSH_HOSTS/session" <<'EOF'
#!/bin/sh
home="$SSH_TEST_HOMES/$SSH_TEST_HOST"
mkdir -p "$home" "$home.tmp" && cd "$home" || exit 255
HOME=$PWD PATH=$SSH_TEST_PATH TMPDIR=$home.tmp
export HOME PATH TMPDIR
unset XDG_CACHE_HOME XDG_CONFIG_HOME XDG_DATA_HOME
exec /bin/sh -c "${SSH_ORIGINAL_COMMAND:-exec /bin/sh}"
EOF
  chmod +x "$SSH_HOSTS/session"
  # Each host's port comes first; an address without a server gets a port
  # where none of these tests starts one.
  : >"$SSH_HOSTS/ports"
  cat >"$SSH_HOSTS/ssh_config" <<EOF
Include $SSH_HOSTS/ports
Host *
  Port $((10000 + RANDOM % 10000))
  User $(id -un)
  IdentityFile $SSH_HOSTS/user_key
  IdentitiesOnly yes
  UserKnownHostsFile $SSH_HOSTS/known_hosts
  StrictHostKeyChecking accept-new
  BatchMode yes
  ConnectTimeout 5
EOF
  printf '#!/bin/sh\nexec ssh -F "%s/ssh_config" "$@"\n' "$SSH_HOSTS" >"$SSH_HOSTS/ssh"
  chmod +x "$SSH_HOSTS/ssh"
  if [ "$(id -u)" = 0 ]; then mkdir -p /run/sshd; fi
}

# start_ssh_host NAME ADDRESS [PATH]: a server for host NAME on ADDRESS
# (127.0.0.x), at a free port of its own below the system's range for
# outgoing connections; its sessions get PATH (by default this one).
start_ssh_host() {
  local name=$1 address=$2 path=${3:-$PATH} port _
  for _ in 1 2 3 4 5 6 7 8; do
    port=$((20000 + RANDOM % 12000))
    cat >"$SSH_HOSTS/sshd_$name.conf" <<EOF
ListenAddress $address:$port
HostKey $SSH_HOSTS/host_key
PidFile $SSH_HOSTS/sshd_$name.pid
AuthorizedKeysFile $SSH_HOSTS/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PermitRootLogin prohibit-password
SetEnv SSH_TEST_HOST=$name SSH_TEST_HOMES=$SSH_HOSTS/homes SSH_TEST_PATH=$path
ForceCommand $SSH_HOSTS/session
EOF
    : >"$SSH_HOSTS/sshd_$name.log"
    /usr/sbin/sshd -f "$SSH_HOSTS/sshd_$name.conf" -E "$SSH_HOSTS/sshd_$name.log" \
      && ssh_host_listens "$SSH_HOSTS/sshd_$name.log" && break
    grep -q 'Address already in use' "$SSH_HOSTS/sshd_$name.log" \
      || { echo "FAIL: sshd for $name did not start: $(cat "$SSH_HOSTS/sshd_$name.log")" >&2; return 1; }
  done
  printf 'Host %s\n  Port %s\n' "$address" "$port" >>"$SSH_HOSTS/ports"
  "$SSH_HOSTS/ssh" "$address" true \
    || { echo "FAIL: no login to $name: $(cat "$SSH_HOSTS/sshd_$name.log")" >&2; return 1; }
}

# sshd returns once it has gone into the background, before it binds its
# port; its log says when it listens, or why it could not (at most 10 s).
ssh_host_listens() {
  local log=$1 _
  for _ in $(seq 200); do
    grep -q 'Server listening on' "$log" && return 0
    grep -q 'Cannot bind any address' "$log" && return 1
    sleep 0.05
  done
  return 1
}

# Stops every server with its connections (a client's shared connection
# may outlive the run that opened it), then removes $SSH_HOSTS.
stop_ssh_hosts() {
  local pid_file pid
  for pid_file in "$SSH_HOSTS"/sshd_*.pid; do
    [ -e "$pid_file" ] || continue
    pid=$(cat "$pid_file")
    pkill -KILL -P "$pid" 2>/dev/null || true
    kill -KILL "$pid" 2>/dev/null || true
  done
  # A session ending just now may still write its host's home for a moment.
  for _ in 1 2 3 4 5 6 7 8 9 10; do rm -rf "$SSH_HOSTS" 2>/dev/null && return 0; sleep 0.2; done
  rm -rf "$SSH_HOSTS"
}
