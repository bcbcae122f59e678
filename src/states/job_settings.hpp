#pragma once
// The settings block (JobSettings) that search nodes, waiting lists and
// successor iterators read. It is a plain record declared beside the job
// classes; this layer uses only its definition (no code of the job layer is
// linked), and every state-layer file reaches it through this one header.

#include "jobs/job.hpp"
