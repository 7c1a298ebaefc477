// Public entry of the org feature: what other features (and the app) use of it.
export { orgQueryOptions, useOrg } from './api/org-api';
export { ManagerPicker } from './components/manager-picker';
export { OrgChartPage } from './components/org-chart-page';
