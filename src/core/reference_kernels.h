#pragma once
// The hot loops of the demodulators and decoders have a fast form and the
// straightforward form they were derived from. The straightforward forms stay
// in the program as test oracles: with this switch on, every component uses
// them instead, so that a test can decode the same audio both ways and
// compare what comes out. Off by default; the program never turns it on.
namespace selvane::core {

bool referenceKernels();
void setReferenceKernels(bool on);

}  // namespace selvane::core
