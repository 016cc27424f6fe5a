# Sourced by the Windows scripts:
#   script_tag=NAME; . tools/windows/common.sh
# the shared script helpers of tools/common.sh, tagged "windows" unless the
# script names itself.
script_tag=${script_tag:-windows}
# shellcheck source=../common.sh
. "$(dirname "${BASH_SOURCE[0]}")/../common.sh"
