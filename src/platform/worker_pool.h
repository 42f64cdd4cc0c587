// The pool our background tasks run on: listings, probes, metadata reads, the
// recording's start and stop, the automatic zoom's analysis. Never Qt's global
// pool: Qt's raster engine hands the main thread's large paints to that pool in
// pieces and waits for them, so a task of ours holding one of its threads would
// hold up the window's painting, and with one or two CPUs freeze it.
//
// Sized from the usable CPUs, but never below a few threads: several of its tasks
// mostly wait (on a capture queue, the disk, the X server), and one of them must
// not keep a stop waiting behind it on a small machine. Idle threads go after 30 s.
// Joined when the process exits.
//   QFuture<void> done = QtConcurrent::run(&workerPool(), [] { ... });
#pragma once

class QThreadPool;

QThreadPool& workerPool();
