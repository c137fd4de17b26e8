#pragma once

namespace korvelin::entropy {

/// Puts every piece of state a run keeps between statements back to how a
/// fresh process starts: no unit connected (their handles are closed
/// through the services in use, nothing buffered is written), no read or
/// write statement under way, the console buffers and its open line
/// forgotten, the command-line argument cursor at the first argument, and
/// the store of earlier reads empty and in use. For whatever runs the program's
/// layers more than once in one process: the tests, the fuzz targets and the
/// companions that ask the reader what it makes of a file.
void resetRunState();

}  // namespace korvelin::entropy
