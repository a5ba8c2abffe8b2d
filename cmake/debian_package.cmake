# `make package`: a Debian package of what `cmake --install` puts under /usr.
# dpkg-shlibdeps works out the libraries' packages; what it cannot see from
# the binary is named here: the fonts the text renderer looks for by name,
# and git, which commits (hooks, signing and message rules as the user set
# them up) and whose credential helpers run as "git credential-NAME".
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME selvane)
set(CPACK_PACKAGE_VENDOR "The Selvane developers")
set(CPACK_PACKAGE_CONTACT "The Selvane developers <developers@selvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "Selvane shows a Git repository's staged, unstaged and untracked changes,
a commit graph with details, branches, remotes, tags and stashes, and unified
or side-by-side diffs with syntax highlighting. It stages, unstages and
discards files and single hunks, commits, manages branches and stashes, and
fetches, pulls (fast-forward) and pushes over SSH and HTTPS.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION vcs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "git (>= 1:2.39), fonts-dejavu-core, fonts-jetbrains-mono, fonts-roboto-unhinted | fonts-inter")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-symbola")
include(CPack)
