// Public entry of the telemetry feature: what other features may use of it.
export { HelpRequestButton } from './help-request-button';
export { UsageStatsToggle } from './usage-stats-toggle';
