#pragma once
// The three modes of the program: conversion of a WST system to ARI text, the
// listing of critical pairs, and the confluence analysis under a time limit.
#include "args.hpp"
#include "rewriting/solver.hpp"

namespace varnu {

ExtSolver solverKindOf(const Args& args);

// Runs the mode the arguments select and returns the exit status. Fatal
// errors end the process from inside.
int runDriver(const Args& args);

int runConversion(const Args& args);
int runCriticalPairs(const Args& args);
int runAnalysis(const Args& args);

// Starts the process-wide handling of interrupts: SIGINT and SIGTERM stop the
// started solvers before the program ends. Call before any thread starts.
void installInterruptHandling();

}  // namespace varnu
