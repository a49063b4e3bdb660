# Sourced by the scripts: $top, the source tree; take_jobs "$@" sets $jobs
# from -j N (default: the cores) and leaves the other arguments in $args.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)
args=()
take_jobs() {
  while [ $# -gt 0 ]; do
    case $1 in
      -j) jobs=$2; shift 2 ;;
      -j*) jobs=${1#-j}; shift ;;
      *) args+=("$1"); shift ;;
    esac
  done
}
# Configures the build folder of a preset of CMakePresets.json: build/PRESET.
configure() { (cd "$top" && cmake --preset "$@" >/dev/null); }
