# Shared by the scripts: where caches live and how Wine is run. Sourced, not executed.
: "${HOME:=$(getent passwd "$(id -u)" | cut -d: -f6)}"
export HOME
export GRAZELING_CACHE=${GRAZELING_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/grazeling}
# Always the scripts' own prefix: bootstrap recreates one it did not finish preparing.
export WINEPREFIX=$GRAZELING_CACHE/wine
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
export WINEARCH=win64
# Wine writes its user folders under HOME; keep them in a scratch folder.
GRAZELING_WINE_HOME=$GRAZELING_CACHE/home
mkdir -p "$GRAZELING_CACHE" "$GRAZELING_WINE_HOME"
