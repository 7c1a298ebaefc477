// Public entry of the analytics feature: what the app uses of it.
export { AnalyticsPage } from './components/analytics-page';
