# Loopback ports for the packaging tests, sourced by them.

# Whether something listens on the port: it answers, or is too busy to answer within 2 s
# (timeout's 124).
port_taken() {
  local status=0
  timeout 2 bash -c "exec 3<>/dev/tcp/127.0.0.1/$1" 2>/dev/null || status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 124 ]
}

# A port nothing listens on, below the kernel's ephemeral range: the servers of the other tests
# take theirs from that range (port 0), and so never the one picked here before it is bound.
free_port() {
  local low port
  low=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % (low - 20000)))
    port_taken "$port" || { echo "$port"; return 0; }
  done
  return 1
}
