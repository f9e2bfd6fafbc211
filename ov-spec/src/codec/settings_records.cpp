// The ten sections of Settings objects and the records they share.

#include "codec/record_codec.hpp"

namespace ov::spec_codec::detail {

// No field in these sections is required, so any of them may be absent and then takes its default.
// An omitted field is left out of the written form when it compares equal to the same member of a
// value-initialized record; nested sections such as heartbeat, telemetry or tap are compared whole
// with their own equality, and the selector in AgentTelemetry is compared through its JSON form.
// Only the enabled flags of Tap and AgentTelemetry are kept, so they are written even when they
// hold their default.
OV_RECORD(Tap,                                        //
          kept<&Self::enabled>("enabled"),            //
          omitted<&Self::max_seconds>("maxSeconds"),  //
          omitted<&Self::max_events>("maxEvents"),    //
          omitted<&Self::redact>("redact"))

OV_RECORD(AgentTelemetry,                        //
          kept<&Self::enabled>("enabled"),       //
          omitted<&Self::interval>("interval"),  //
          omitted<&Self::selector>("selector"))

OV_RECORD(Heartbeat,                              //
          omitted<&Self::interval>("interval"),   //
          omitted<&Self::log_level>("logLevel"),  //
          omitted<&Self::log_limit>("logLimit"))

OV_RECORD(HeartbeatStatus,               //
          omitted<&Self::fail>("fail"),  //
          omitted<&Self::warn>("warn"))

OV_RECORD(LogstashHeartbeat,                     //
          omitted<&Self::interval>("interval"),  //
          omitted<&Self::ca_file>("caFile"))

OV_RECORD(TelegrafSettings,                                     //
          omitted<&Self::watch_interval>("watchInterval"),      //
          omitted<&Self::heartbeat>("heartbeat"),               //
          omitted<&Self::status>("status"),                     //
          omitted<&Self::telemetry>("telemetry"),               //
          omitted<&Self::projected_labels>("projectedLabels"),  //
          omitted<&Self::host_tag>("hostTag"),                  //
          omitted<&Self::tap>("tap"))

OV_RECORD(ElasticSettings,                                      //
          omitted<&Self::poll_timeout>("pollTimeout"),          //
          omitted<&Self::projected_labels>("projectedLabels"),  //
          omitted<&Self::upgrade_source_uri>("upgradeSourceUri"))

OV_RECORD(VectorSettings,                                       //
          omitted<&Self::poll_interval>("pollInterval"),        //
          omitted<&Self::heartbeat>("heartbeat"),               //
          omitted<&Self::projected_labels>("projectedLabels"),  //
          omitted<&Self::telemetry>("telemetry"),               //
          omitted<&Self::tap>("tap"))

OV_RECORD(LogstashSettings,                                     //
          omitted<&Self::poll_interval>("pollInterval"),        //
          omitted<&Self::heartbeat>("heartbeat"),               //
          omitted<&Self::projected_labels>("projectedLabels"),  //
          omitted<&Self::tap>("tap"))

OV_RECORD(AlloySettings,                                                //
          omitted<&Self::poll_interval>("pollInterval"),                //
          omitted<&Self::stability_level>("stabilityLevel"),            //
          omitted<&Self::community_components>("communityComponents"),  //
          omitted<&Self::heartbeat>("heartbeat"),                       //
          omitted<&Self::projected_labels>("projectedLabels"),          //
          omitted<&Self::tap>("tap"))

OV_RECORD(TestSettings,                                        //
          omitted<&Self::metric_labels>("metricLabels"),       //
          omitted<&Self::failed_runs_kept>("failedRunsKept"),  //
          omitted<&Self::passed_runs_kept>("passedRunsKept"),  //
          omitted<&Self::suite_runs_kept>("suiteRunsKept"))

OV_RECORD(UsageSettings,  //
          omitted<&Self::metric_labels>("metricLabels"))

OV_RECORD(RetentionSettings,                                                //
          omitted<&Self::status_events>("statusEvents"),                    //
          omitted<&Self::agent_logs>("agentLogs"),                          //
          omitted<&Self::secret_deliveries>("secretDeliveries"),            //
          omitted<&Self::artifacts_unreferenced>("artifactsUnreferenced"),  //
          omitted<&Self::silent_agents>("silentAgents"),                    //
          omitted<&Self::diagnostics>("diagnostics"))

OV_RECORD(AssistantSettings,                                  //
          omitted<&Self::default_model>("defaultModel"),      //
          omitted<&Self::prompt_addendum>("promptAddendum"),  //
          omitted<&Self::mcp>("mcp"))

OV_RECORD(AlertingSettings,                                      //
          omitted<&Self::labels>("labels"),                      //
          omitted<&Self::required_tags>("requiredTags"),         //
          omitted<&Self::required_any_tags>("requiredAnyTags"),  //
          omitted<&Self::forbidden_tags>("forbiddenTags"),       //
          omitted<&Self::forbidden_alert_labels>("forbiddenAlertLabels"))

}  // namespace ov::spec_codec::detail
