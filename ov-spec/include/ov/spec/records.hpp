#pragma once
// Every record of the spec kinds, and the list of their names that the readers and writers are
// generated from.

#include "ov/spec/records/browser.hpp"
#include "ov/spec/records/template_parts.hpp"
#include "ov/spec/records/workload.hpp"

// X(Record) for every record type, in no particular order.
#define OV_SPEC_RECORDS(X)    \
  X(UseDefaults)              \
  X(Use)                      \
  X(ForEach)                  \
  X(Param)                    \
  X(Alert)                    \
  X(Viewport)                 \
  X(Geolocation)              \
  X(TestCookie)               \
  X(TestHttpAuth)             \
  X(TestBrowser)              \
  X(Workload)                 \
  X(WorkloadPort)             \
  X(WorkloadRoute)            \
  X(WorkloadResources)        \
  X(WorkloadPersistence)      \
  X(WorkloadVolume)           \
  X(WorkloadEmptyDir)         \
  X(WorkloadProjected)        \
  X(WorkloadProjection)       \
  X(WorkloadProjectedObject)  \
  X(WorkloadKeyPath)          \
  X(WorkloadDownwardApi)      \
  X(WorkloadFieldPath)        \
  X(Toleration)               \
  X(WorkloadSpread)           \
  X(WorkloadEnv)              \
  X(WorkloadEnvSource)        \
  X(WorkloadKeyRef)           \
  X(WorkloadFieldRef)         \
  X(WorkloadResourceFieldRef) \
  X(WorkloadPodMonitor)
