#!/usr/bin/env bash
# Runs scripts/check-layers on copies of the sources, each with one include
# planted: an include that points up the layers (or a widget header in a back-end
# folder, or a folder the layering does not know) must fail and name the file and
# the folders; an include that points down must pass.
# Usage: check_layers_test.sh CHECK_LAYERS SOURCE_DIR
set -uo pipefail
check=$1
sources=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name | file under src/ | planted line | expected: pass, or the fault's text
cases=(
  'model uses the editor|model/geometry.h|#include "editor/editor_view_model.h"|model/geometry.h:.*model may not use editor'
  'export uses its screens|export/image_blur.h|#include "export_ui/export_view_model.h"|export may not use export_ui'
  'editor uses its panels|editor/preview_canvas.cpp|#include "editor_panels/timeline_view.h"|editor may not use editor_panels'
  'recording uses its screens|recording/recording_sources.cpp|#include "recording_ui/recording_view.h"|recording may not use recording_ui'
  'the kit uses the model|ui/theme.cpp|#include "model/geometry.h"|ui may not use model'
  'platform uses the recording|platform/serial_queue.h|  #  include "recording/recording_sources.h"|platform may not use recording'
  'the root model uses the shell|app/core/app_view_model.cpp|#include "app/shell/content_view.h"|app/core may not use app/shell'
  'the shell uses the wiring|app/shell/content_view.cpp|#include "app/screen_wiring.h"|app/shell may not use app$'
  'the library uses the shell|app/library/home_view.cpp|#include "app/shell/main_window.h"|app/library may not use app/shell'
  'a widget in the recording|recording/recording_sources.h|#include <QLabel>|widget header <QLabel>: recording has no widgets'
  'a widget in the export|export/image_blur.cpp|#include <QtWidgets/QWidget>|widget header <QWidget>: export has no widgets'
  'an include without its folder|editor/preview_canvas.h|#include "result.h"|without its folder'
  'the panels use the editor|editor_panels/timeline_view.cpp|#include "editor/preview_canvas.h"|pass'
  'the tray item in the recording|recording/recording_sources.cpp|#include <QSystemTrayIcon>|pass'
  'the application uses the model|app/screen_wiring.cpp|#include "model/geometry.h"|pass'
  'the export draws with Qt Gui|export/image_blur.cpp|#include <QPainter>|pass'
)

failures=0
report() {
  echo "FAIL: $1" >&2
  failures=$((failures + 1))
}

if ! "$check" "$sources" 2>"$work/unplanted.txt"; then
  report "the sources as they are: $(cat "$work/unplanted.txt")"
fi

copy="$work/src"
cp -r "$sources" "$copy"
for entry in "${cases[@]}"; do
  IFS='|' read -r name file line expected <<<"$entry"
  if [ ! -f "$copy/$file" ]; then
    report "$name: no file $file to plant in"
    continue
  fi
  printf '%s\n' "$line" >>"$copy/$file"
  "$check" "$copy" 2>"$work/out.txt"
  status=$?
  if [ "$expected" = pass ]; then
    [ $status -eq 0 ] || report "$name: failed with $(cat "$work/out.txt")"
  elif [ $status -ne 1 ]; then
    report "$name: exit status $status, not 1"
  elif ! grep -q -- "$expected" "$work/out.txt"; then
    report "$name: the fault does not say '$expected': $(cat "$work/out.txt")"
  elif [ "$(grep -c ':[0-9]*: ' "$work/out.txt")" -ne 1 ]; then
    report "$name: more than the planted include reported: $(cat "$work/out.txt")"
  fi
  cp "$sources/$file" "$copy/$file"  # the next case starts from the sources again
done

# A folder the layering does not know fails even with nothing in it to include.
mkdir -p "$work/src/newpart"
echo '#pragma once' >"$work/src/newpart/thing.h"
if "$check" "$work/src" 2>"$work/out.txt" || ! grep -q "newpart/thing.h: the folder 'newpart' has no place" "$work/out.txt"; then
  report "an unknown folder: $(cat "$work/out.txt")"
fi

if [ $failures -gt 0 ]; then
  echo "$failures case(s) failed" >&2
  exit 1
fi
echo "all cases hold"
