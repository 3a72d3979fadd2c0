// The program driver: start-up, ranking pass, chart, shutdown.
