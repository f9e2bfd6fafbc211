#pragma once
// Every record of the spec kinds, and the list of their names that the readers and writers are
// generated from.

#include "ov/spec/records/browser.hpp"
#include "ov/spec/records/metadata.hpp"
#include "ov/spec/records/pipeline.hpp"
#include "ov/spec/records/rollout.hpp"
#include "ov/spec/records/secret.hpp"
#include "ov/spec/records/settings.hpp"
#include "ov/spec/records/suite.hpp"
#include "ov/spec/records/targets.hpp"
#include "ov/spec/records/template_parts.hpp"
#include "ov/spec/records/test.hpp"
#include "ov/spec/records/usage.hpp"
#include "ov/spec/records/workload.hpp"

// X(Record, record_name) for every record type, in no particular order: the type and its name
// in lower snake case, which names its writer.
#define OV_SPEC_RECORDS(X)                                 \
  X(Metadata, metadata)                                    \
  X(UseDefaults, use_defaults)                             \
  X(Use, use)                                              \
  X(ForEach, for_each)                                     \
  X(Param, param)                                          \
  X(Alert, alert)                                          \
  X(Viewport, viewport)                                    \
  X(Geolocation, geolocation)                              \
  X(TestCookie, test_cookie)                               \
  X(TestHttpAuth, test_http_auth)                          \
  X(TestBrowser, test_browser)                             \
  X(Workload, workload)                                    \
  X(WorkloadPort, workload_port)                           \
  X(WorkloadRoute, workload_route)                         \
  X(WorkloadResources, workload_resources)                 \
  X(WorkloadPersistence, workload_persistence)             \
  X(WorkloadVolume, workload_volume)                       \
  X(WorkloadEmptyDir, workload_empty_dir)                  \
  X(WorkloadProjected, workload_projected)                 \
  X(WorkloadProjection, workload_projection)               \
  X(WorkloadProjectedObject, workload_projected_object)    \
  X(WorkloadKeyPath, workload_key_path)                    \
  X(WorkloadDownwardApi, workload_downward_api)            \
  X(WorkloadFieldPath, workload_field_path)                \
  X(Toleration, toleration)                                \
  X(WorkloadSpread, workload_spread)                       \
  X(WorkloadEnv, workload_env)                             \
  X(WorkloadEnvSource, workload_env_source)                \
  X(WorkloadKeyRef, workload_key_ref)                      \
  X(WorkloadFieldRef, workload_field_ref)                  \
  X(WorkloadResourceFieldRef, workload_resource_field_ref) \
  X(WorkloadPodMonitor, workload_pod_monitor)              \
  X(Test, test)                                            \
  X(TestDesktop, test_desktop)                             \
  X(TestModule, test_module)                               \
  X(Environment, environment)                              \
  X(Monitor, monitor)                                      \
  X(Suite, suite)                                          \
  X(SuiteNotify, suite_notify)                             \
  X(SuiteCaseRow, suite_case_row)                          \
  X(Usage, usage)                                          \
  X(Product, product)                                      \
  X(UsageApps, usage_apps)                                 \
  X(UsageWeb, usage_web)                                   \
  X(Secret, secret)                                        \
  X(SecretSource, secret_source)                           \
  X(SecretConstraints, secret_constraints)                 \
  X(Targets, targets)                                      \
  X(UsableBy, usable_by)                                   \
  X(TargetLimits, target_limits)                           \
  X(TargetSource, target_source)                           \
  X(HostsSource, hosts_source)                             \
  X(Pipeline, pipeline)                                    \
  X(PublishedInput, published_input)                       \
  X(SecretRef, secret_ref)                                 \
  X(Attachment, attachment)                                \
  X(RolloutPolicy, rollout_policy)                         \
  X(AppliesTo, applies_to)                                 \
  X(Stage, stage)                                          \
  X(Window, window)                                        \
  X(Guardrails, guardrails)                                \
  X(ApprovalPolicy, approval_policy)                       \
  X(Placement, placement)                                  \
  X(Tap, tap)                                              \
  X(AgentTelemetry, agent_telemetry)                       \
  X(Heartbeat, heartbeat)                                  \
  X(HeartbeatStatus, heartbeat_status)                     \
  X(LogstashHeartbeat, logstash_heartbeat)                 \
  X(TelegrafSettings, telegraf_settings)                   \
  X(ElasticSettings, elastic_settings)                     \
  X(VectorSettings, vector_settings)                       \
  X(LogstashSettings, logstash_settings)                   \
  X(AlloySettings, alloy_settings)                         \
  X(TestSettings, test_settings)                           \
  X(UsageSettings, usage_settings)                         \
  X(RetentionSettings, retention_settings)                 \
  X(AssistantSettings, assistant_settings)                 \
  X(AlertingSettings, alerting_settings)
