# Shared by the fuzz scripts: the target list and a runner that gives each
# fuzz process a private /tmp when the system allows it, so that the
# multi-image targets' dump file (its path is fixed) never meets the one of
# a test or of another developer's session.
ZEL_FUZZ_TARGETS=(zel_sample_image zel_sample_images zel_sample_images_shared
  zel_sample_images_lda neighbour_affinity topic_word_counts)

# The repository may itself lie under /tmp (a clean clone often does): the
# fresh tmpfs would hide the fuzz programs and corpora, so the repository is
# bound back in place through /mnt, inside the private namespace only.
ZEL_FUZZ_REPOSITORY="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd -P)"
ZEL_FUZZ_MOUNT_SCRIPT='
  repository=$1; shift
  case "$repository" in
    /tmp|/tmp/*)
      [ -d /mnt ] &&
      mount --bind "$repository" /mnt &&
      mount -t tmpfs -o size=256m tmpfs /tmp &&
      mkdir -p "$repository" &&
      mount --bind /mnt "$repository" || exit 97 ;;
    *) mount -t tmpfs -o size=256m tmpfs /tmp || exit 97 ;;
  esac
  exec "$@"'

zel_fuzz_private_tmp() {
  if [ -z "${ZEL_FUZZ_SHARED_TMP:-}" ] &&
     unshare --mount --propagation private \
       sh -c "$ZEL_FUZZ_MOUNT_SCRIPT" sh "$ZEL_FUZZ_REPOSITORY" true 2>/dev/null; then
    unshare --mount --propagation private \
      sh -c "$ZEL_FUZZ_MOUNT_SCRIPT" sh "$ZEL_FUZZ_REPOSITORY" "$@"
  else
    "$@"
  fi
}
