# Shared by the fuzz scripts: the target list and a runner that gives each
# fuzz process a private /tmp when the system allows it, so that the
# multi-image targets' dump file (its path is fixed) never meets the one of
# a test or of another developer's session.
ZEL_FUZZ_TARGETS=(zel_sample_image zel_sample_images zel_sample_images_shared
  zel_sample_images_lda neighbour_affinity topic_word_counts)

zel_fuzz_private_tmp() {
  if [ -z "${ZEL_FUZZ_SHARED_TMP:-}" ] &&
     unshare --mount --propagation private true 2>/dev/null; then
    unshare --mount --propagation private sh -c \
      'mount -t tmpfs -o size=256m tmpfs /tmp && exec "$@"' sh "$@"
  else
    "$@"
  fi
}
