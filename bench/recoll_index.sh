# Sourced by the recoll comparisons: recoll's index of one folder, PDFs only.
#
#   recoll_index PDF_DIR CONF_DIR CPUS LOG
#
# Builds the index in CONF_DIR on the CPU set and prints the seconds it took.
recoll_index() {
  local dir=$1 conf=$2 cpus=$3 log=$4
  mkdir -p "$conf"
  cat > "$conf/recoll.conf" <<CONF
topdirs = $dir
indexedmimetypes = application/pdf
loglevel = 1
CONF
  local start
  start=$(date +%s.%N)
  taskset -c "$cpus" recollindex -c "$conf" -z > "$log" 2>&1
  echo "$(date +%s.%N) - $start" | bc -l
}
